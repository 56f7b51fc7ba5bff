#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <memory>

// Plays one live stream of an RTMP application with FFmpeg.
//
// play() starts one worker thread (the reader's only thread; FFmpeg's own
// decoder threads are not used) that connects, reads, decodes and converts
// pictures. The worker never touches a Qt object of the UI thread: every report
// is queued to the thread that owns the reader and emitted there, in this order:
//   connected, then metaData once the stream's video is known, then frameReady
//   for new pictures, and ended when the stream stops or no picture has come
//   for the silence time;
//   or connectionFailed / streamNotFound instead of all of them.
// Reports of a run that stop() has ended are never emitted.
//
// Pictures are handed over through a one-picture slot: the worker replaces it
// with each newer picture and notifies only when the slot was empty, so neither
// the slot nor the event queue grows when the UI falls behind. A picture that
// arrives later than the stream's pace allows is decoded but not converted.
//
// The worker converts each picture straight into the size it is shown at
// (setOutputSize, in device pixels) and into FRAME_FORMAT, the raster display's
// own pixel format, so the UI thread only copies it onto the screen. Until a
// size is asked for, pictures come at their own size. A new size takes effect
// with the next picture and makes the worker set up its converter again.
//
// stop() (and the destructor) returns at once in every state: it tells the
// worker to give up and lets go of it. The worker shares nothing with the
// reader but what it holds itself, so a worker still blocked where FFmpeg
// cannot break off (a slow name lookup) finishes on its own thread, frees what
// it opened there and reports nothing.
//
// FFmpeg's log goes to a process-wide callback that drops every line but those
// of a reader's own opening, which tell how far the exchange with the server got
// and so a stream the server does not have from a failed connection.
//
// FFmpeg and libyuv are not linked into the client: they come with the video
// module (VideoModule.h), which the first worker loads. A module that cannot be
// loaded makes every play() end in streamNotFound, which says so.
class VideoReader : public QObject
{
    Q_OBJECT
public:
    // The video module's file name, without its system's prefix and suffix.
    static inline const QString MODULE = QStringLiteral("vessara-video");

    explicit VideoReader(QObject* parent = nullptr);
    ~VideoReader() override;

    // Where the video module is: by default beside the running executable, and
    // only there (an Android package's own libraries are found by name).
    static void setModule(const QString& path);
    static QString module();
    // Loads the video module on a thread of its own now, for a screen that
    // knows a stream comes next: the first play() then connects at once.
    static void preload();

    // Connects to the application at applicationUrl (rtmp://host:port/app) and
    // plays streamName there. A running play is stopped first.
    void play(const QString& applicationUrl, const QString& streamName);
    void stop();
    // A play() is in force and its worker has not finished.
    bool isRunning() const;

    // How long connecting may take, and how long the stream may go without a
    // picture before it counts as ended; milliseconds. For the next play().
    void setTimeouts(int connectMs, int silenceMs);

    // The pixel format of the pictures handed over.
    static constexpr QImage::Format FRAME_FORMAT = QImage::Format_RGB32;

    // The size pictures are converted to from now on; an empty size means the
    // picture's own. May be called from any thread.
    void setOutputSize(const QSize& size);
    QSize outputSize() const;

    // The newest picture not yet taken (null when there is none), and the size
    // the stream's picture had before it was scaled.
    QImage takeFrame(QSize* sourceSize = nullptr);

    // Saves what the worker keeps of the stream (its last half minute, as it
    // came, see ClipRing) and the next afterMs of it as an MP4 file at path,
    // written on a thread of the worker's, without decoding or encoding.
    // clipSaved or clipFailed follows, also when the stream is played anew in
    // the meantime. False, and nothing follows, while nothing plays or while
    // an earlier clip is still being made.
    bool saveClip(const QString& path, int afterMs);
    bool isSavingClip() const { return _clipRun != nullptr; }

Q_SIGNALS:
    void connected();
    // The server could not be reached or did not take the RTMP connection:
    // refused, unreachable, not an RTMP server, or no answer in the connect time.
    void connectionFailed(const QString& reason);
    // The server took the connection but does not play the stream: it refused
    // the request, or dropped the connection after it.
    void streamNotFound(const QString& reason);
    // The stream's description: "width", "height", "codec", "framerate" and the
    // publisher's metadata entries as the server sent them.
    void metaData(const QVariantMap& info);
    void frameReady(const QSize& size);
    void ended();
    void clipSaved(const QString& path);
    void clipFailed(const QString& path, const QString& reason);

private:
    // What one play() and its worker share; the worker holds it until it ends.
    struct Run;
    using RunPtr = std::shared_ptr<Run>;

    // The worker's body: loads the module, then plays with it.
    static void run(const RunPtr& run, const QString& module, const QString& url,
                    const QString& app, const QString& streamName);
    // Emits the signal on the reader's thread, if the reader still plays `run`.
    template <typename Report> static void post(const RunPtr& run, Report report);
    // As post(), to the reader that asked for the run's clip, whatever it plays now.
    template <typename Report> static void postClip(const RunPtr& run, Report report);
    static void deliverFrame(const RunPtr& run, QImage image, const QSize& sourceSize);

    RunPtr _run;
    // The run that makes the clip asked for last, until it is told.
    RunPtr _clipRun;
    int _connectMs = 10000;
    int _silenceMs = 10000;
    // Guards _outputSize, which any thread may set.
    mutable QMutex _sizeMutex;
    QSize _outputSize;
};
