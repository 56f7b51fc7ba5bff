#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <atomic>

// The boundary between VideoReader and the video module, the shared library
// that plays a stream with FFmpeg and libyuv. The reader loads the module on its
// worker thread the first time a stream is played, so that a client that has
// not shown any video yet has none of those libraries in its memory and pays
// nothing for them at its start. Once loaded, the module stays for the life of
// the process: the pictures it made may still be on the screen.
//
// The module's worker sees its reader only through a VideoWorkerLink, on the
// worker's own thread; the reader turns each report into its signal on the
// thread it lives on.
class VideoWorkerLink
{
public:
    virtual ~VideoWorkerLink() = default;

    // Set when the reader gives up this run: the worker ends as soon as it can.
    virtual const std::atomic<bool>& abortFlag() const = 0;
    // How long connecting may take; how long the stream may go without a picture.
    virtual int connectMs() const = 0;
    virtual int silenceMs() const = 0;
    // The size pictures are to be converted to; empty for their own.
    virtual QSize shownSize() = 0;

    virtual void reportConnected() = 0;
    virtual void reportConnectionFailed(const QString& reason) = 0;
    virtual void reportStreamNotFound(const QString& reason) = 0;
    virtual void reportMetaData(const QVariantMap& info) = 0;
    // A converted picture and the stream picture's own size.
    virtual void deliverFrame(QImage image, const QSize& sourceSize) = 0;
    virtual void reportEnded() = 0;

    // A clip asked for since the last call: the file to write and how much of
    // the stream after the moment of asking goes into it. Polled by the worker
    // as packets come; cheap.
    virtual bool takeClipRequest(QString* path, int* afterMs) = 0;
    // The clip asked for is written (from the module's writer thread), or not.
    virtual void reportClipSaved(const QString& path) = 0;
    virtual void reportClipFailed(const QString& path, const QString& reason) = 0;
};

// What the module gives the reader: the version of this boundary it was built
// with, which must be VERSION, and the worker's body.
struct VideoModuleEntry
{
    static constexpr int VERSION = 2;

    int version;
    // Connects to the application at url (rtmp://host:port/app, app its path)
    // and plays streamName there until the stream ends or the link's abort flag
    // is set, reporting through the link. Runs on the caller's thread.
    void (*play)(VideoWorkerLink& link, const QString& url, const QString& app,
                 const QString& streamName);
};

// The module's one exported symbol.
#define VESSARA_VIDEO_MODULE_SYMBOL "vessara_video_module"
extern "C" {
using VessaraVideoModuleFunction = const VideoModuleEntry* (*)();
}
