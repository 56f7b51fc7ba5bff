// A library with the video module's file name that is no video module: loaded
// from anywhere, it leaves an empty file at $VESSARA_PROBE_MARKER before
// anyone could look at what it holds.

#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void markLoaded()
{
    if (const char* path = std::getenv("VESSARA_PROBE_MARKER"))
        if (std::FILE* file = std::fopen(path, "w"))
            std::fclose(file);
}

} // namespace
