#!/usr/bin/env bash
# The include graph between the client's layers, as a configured build folder
# sees it: for each layer, how many of its includes name a header of another
# layer, per layer, and every include of a layer it neither links nor reads
# (which the build refuses). The layers and their sources are those CMake wrote into
# BUILD/layers at configure time.
#   bash tools/layer_includes.sh [BUILD]     (BUILD defaults to build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
layers="$(cd "${1:-$root/build}" && pwd)/layers"
if [ ! -d "$layers" ]; then
    echo "No layers in ${1:-build}: configure it first." >&2
    exit 1
fi

cd "$layers"
for sources in *.sources; do
    layer=${sources%.sources}
    # Every layer it may read: the ones it links, and theirs.
    reach=" $layer "
    read -ra queue <"$layer.uses"
    while [ "${#queue[@]}" -gt 0 ]; do
        next=${queue[0]}
        queue=("${queue[@]:1}")
        case "$reach" in *" $next "*) continue ;; esac
        reach="$reach$next "
        read -ra more <"$next.uses"
        queue+=("${more[@]}")
    done
    while IFS= read -r file; do
        [ -n "$file" ] || continue
        sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1/p' "$file" |
            while IFS= read -r header; do
                for owner in */; do
                    owner=${owner%/}
                    if [ -e "$owner/$header" ]; then
                        [ "$owner" = "$layer" ] && break
                        case "$reach" in
                        *" $owner "*) echo "$layer $owner" ;;
                        *) echo "$layer $owner UPWARD ${file#"$root"/} $header" ;;
                        esac
                        break
                    fi
                done
            done
    done <"$sources"
done | sort | awk '
    { pairs[$1 " -> " $2]++ }
    $3 == "UPWARD" { upward[++n] = "  " $4 " includes " $5 " (" $2 ")" }
    END {
        print "includes of another layer'"'"'s headers:"
        for (p in pairs) print "  " p ": " pairs[p] | "sort"
        close("sort")
        print "upward includes: " n + 0
        for (i = 1; i <= n; i++) print upward[i]
    }'
