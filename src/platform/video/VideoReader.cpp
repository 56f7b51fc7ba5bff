#include "platform/video/VideoReader.h"

#include "platform/video/VideoModule.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <thread>

namespace {

QString& modulePath()
{
    static QString path;
    return path;
}

// Loaded by the first worker that needs it, and kept: the pictures it made and
// its log callback live in it.
const VideoModuleEntry* loadModule(const QString& path, QString* error)
{
    static QMutex mutex;
    static QHash<QString, const VideoModuleEntry*> loaded;
    QMutexLocker lock(&mutex);
    if (const VideoModuleEntry* module = loaded.value(path))
        return module;
    QStringList candidates{path};
#ifdef Q_OS_ANDROID
    // An Android package's libraries are not beside the executable (the app
    // process is started by the system), and the linker finds them by their
    // bare names in the package's own library folder, which nothing else can
    // write to. Anywhere else a bare name is looked for on LD_LIBRARY_PATH and
    // in the system's folders, and a library found there would run its
    // constructors before its version is checked: the module is loaded only
    // from where it was asked for.
    if (QFileInfo(path).fileName() == VideoReader::MODULE)
        candidates << VideoReader::MODULE;
#endif
    QStringList failures;
    for (const QString& candidate : std::as_const(candidates)) {
        QLibrary library(candidate);
        const auto entry = reinterpret_cast<VessaraVideoModuleFunction>(
            library.resolve(VESSARA_VIDEO_MODULE_SYMBOL));
        const VideoModuleEntry* module = entry ? entry() : nullptr;
        if (module && module->version == VideoModuleEntry::VERSION && module->play) {
            loaded.insert(path, module);
            return module;
        }
        failures << (module ? QStringLiteral("%1 was built for another client").arg(candidate)
                            : library.errorString());
        if (library.isLoaded())
            library.unload();
    }
    *error = failures.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace

struct VideoReader::Run : VideoWorkerLink
{
    std::atomic<bool> abort{false};
    std::atomic<bool> finished{false};
    int connectLimitMs = 10000;
    int silenceLimitMs = 10000;
    // Guards owner, the picture slot and the output size.
    QMutex mutex;
    // The reader playing this run; null once it has let go.
    VideoReader* owner = nullptr;
    // The reader that asked for a clip of this run, until it is destroyed: a
    // clip being made is told even after the reader has moved on.
    VideoReader* clipOwner = nullptr;
    QString clipPath;
    int clipAfterMs = 0;
    std::atomic<bool> clipAsked{false};
    QImage frame;
    QSize frameSource;
    bool framePending = false;
    QSize outputSize;
    // Set on the reader's thread before the worker starts.
    std::weak_ptr<Run> self;

    const std::atomic<bool>& abortFlag() const override { return abort; }
    int connectMs() const override { return connectLimitMs; }
    int silenceMs() const override { return silenceLimitMs; }
    QSize shownSize() override
    {
        QMutexLocker lock(&mutex);
        return outputSize;
    }
    void reportConnected() override
    {
        post(self.lock(), [](VideoReader* reader) { Q_EMIT reader->connected(); });
    }
    void reportConnectionFailed(const QString& reason) override
    {
        post(self.lock(),
             [reason](VideoReader* reader) { Q_EMIT reader->connectionFailed(reason); });
    }
    void reportStreamNotFound(const QString& reason) override
    {
        post(self.lock(), [reason](VideoReader* reader) { Q_EMIT reader->streamNotFound(reason); });
    }
    void reportMetaData(const QVariantMap& info) override
    {
        post(self.lock(), [info](VideoReader* reader) { Q_EMIT reader->metaData(info); });
    }
    void deliverFrame(QImage image, const QSize& sourceSize) override
    {
        VideoReader::deliverFrame(self.lock(), std::move(image), sourceSize);
    }
    void reportEnded() override
    {
        post(self.lock(), [](VideoReader* reader) { Q_EMIT reader->ended(); });
    }
    bool takeClipRequest(QString* path, int* afterMs) override
    {
        // Taken here, or withdrawn by the reader or by the worker's end: once.
        if (!clipAsked.load(std::memory_order_relaxed) || !clipAsked.exchange(false))
            return false;
        QMutexLocker lock(&mutex);
        *path = clipPath;
        *afterMs = clipAfterMs;
        return true;
    }
    void reportClipSaved(const QString& path) override
    {
        postClip(self.lock(), [path](VideoReader* reader) {
            reader->_clipRun.reset();
            Q_EMIT reader->clipSaved(path);
        });
    }
    void reportClipFailed(const QString& path, const QString& reason) override
    {
        postClip(self.lock(), [path, reason](VideoReader* reader) {
            reader->_clipRun.reset();
            Q_EMIT reader->clipFailed(path, reason);
        });
    }
};

VideoReader::VideoReader(QObject* parent) : QObject(parent) {}

VideoReader::~VideoReader()
{
    if (_clipRun) {
        QMutexLocker lock(&_clipRun->mutex);
        _clipRun->clipOwner = nullptr;
    }
    stop();
}

bool VideoReader::saveClip(const QString& path, int afterMs)
{
    if (!_run || _clipRun || path.isEmpty())
        return false;
    {
        QMutexLocker lock(&_run->mutex);
        _run->clipOwner = this;
        _run->clipPath = path;
        _run->clipAfterMs = std::max(0, afterMs);
    }
    _run->clipAsked = true;
    _clipRun = _run;
    return true;
}

void VideoReader::setTimeouts(int connectMs, int silenceMs)
{
    _connectMs = connectMs;
    _silenceMs = silenceMs;
}

bool VideoReader::isRunning() const
{
    return _run && !_run->finished;
}

void VideoReader::play(const QString& applicationUrl, const QString& streamName)
{
    stop();
    const QUrl url(applicationUrl);
    // The stream name is passed as the play path itself, never pasted into the
    // address, so that no name can change which server or application is used.
    const QString app = url.path().mid(1);
    _run = std::make_shared<Run>();
    _run->owner = this;
    _run->self = _run;
    _run->connectLimitMs = _connectMs;
    _run->silenceLimitMs = _silenceMs;
    _run->outputSize = outputSize();
    // Nobody waits for the worker: it holds its run and ends by itself.
    std::thread([run = _run, module = module(), applicationUrl, app, streamName] {
        pthread_setname_np(pthread_self(), "video reader");
        VideoReader::run(run, module, applicationUrl, app, streamName);
        // A clip asked for as the play ended was not taken, and is told so.
        QString path;
        int afterMs = 0;
        if (run->takeClipRequest(&path, &afterMs))
            run->reportClipFailed(path, QStringLiteral("the stream ended"));
        run->finished = true;
    }).detach();
}

void VideoReader::setModule(const QString& path)
{
    modulePath() = path;
}

QString VideoReader::module()
{
    if (!modulePath().isEmpty())
        return modulePath();
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + MODULE;
}

void VideoReader::preload()
{
    std::thread([module = module()] {
        pthread_setname_np(pthread_self(), "video module");
        QString error;
        // A failure is told by the play that needs the module.
        loadModule(module, &error);
    }).detach();
}

void VideoReader::stop()
{
    // A clip asked for that the worker has not taken yet goes with the play.
    if (_clipRun && _clipRun->clipAsked.exchange(false)) {
        QString path;
        {
            QMutexLocker lock(&_clipRun->mutex);
            path = _clipRun->clipPath;
        }
        // Saving until it is told, as a clip the worker took would be.
        QMetaObject::invokeMethod(
            this,
            [this, path] {
                _clipRun.reset();
                Q_EMIT clipFailed(path, QStringLiteral("the stream stopped"));
            },
            Qt::QueuedConnection);
    }
    if (!_run)
        return;
    {
        QMutexLocker lock(&_run->mutex);
        _run->owner = nullptr;
        _run->frame = QImage();
        _run->framePending = false;
    }
    _run->abort = true;
    _run.reset();
}

void VideoReader::setOutputSize(const QSize& size)
{
    const QSize shown = size.isValid() && !size.isEmpty() ? size : QSize();
    RunPtr run;
    {
        QMutexLocker lock(&_sizeMutex);
        _outputSize = shown;
        run = _run;
    }
    if (run) {
        QMutexLocker lock(&run->mutex);
        run->outputSize = shown;
    }
}

QSize VideoReader::outputSize() const
{
    QMutexLocker lock(&_sizeMutex);
    return _outputSize;
}

QImage VideoReader::takeFrame(QSize* sourceSize)
{
    if (!_run)
        return {};
    QMutexLocker lock(&_run->mutex);
    _run->framePending = false;
    if (sourceSize)
        *sourceSize = _run->frameSource;
    return std::move(_run->frame);
}

template <typename Report> void VideoReader::post(const RunPtr& run, Report report)
{
    QMutexLocker lock(&run->mutex);
    VideoReader* owner = run->owner;
    if (!owner)
        return;
    // Dropped with the reader if it goes before the event is handled.
    QMetaObject::invokeMethod(
        owner,
        [owner, run, report] {
            if (owner->_run == run)
                report(owner);
        },
        Qt::QueuedConnection);
}

template <typename Report> void VideoReader::postClip(const RunPtr& run, Report report)
{
    if (!run)
        return;
    QMutexLocker lock(&run->mutex);
    VideoReader* owner = run->clipOwner;
    if (!owner)
        return;
    // The reader is the call's context: it is dropped if the reader goes first.
    QMetaObject::invokeMethod(
        owner, [owner, report] { report(owner); }, Qt::QueuedConnection);
}

void VideoReader::deliverFrame(const RunPtr& run, QImage image, const QSize& sourceSize)
{
    const QSize size = sourceSize;
    {
        QMutexLocker lock(&run->mutex);
        if (!run->owner)
            return;
        run->frame = std::move(image);
        run->frameSource = sourceSize;
        const bool notify = !run->framePending;
        run->framePending = true;
        if (!notify)
            return;
    }
    post(run, [size](VideoReader* reader) { Q_EMIT reader->frameReady(size); });
}

void VideoReader::run(const RunPtr& run, const QString& module, const QString& url,
                      const QString& app, const QString& streamName)
{
    QString error;
    const VideoModuleEntry* entry = loadModule(module, &error);
    if (!entry) {
        // The client cannot play any video: a fault of its own installation,
        // told as the video service's, which the user is asked to try again.
        run->reportStreamNotFound(QStringLiteral("the video module did not load: ") + error);
        return;
    }
    entry->play(*run, url, app, streamName);
}
