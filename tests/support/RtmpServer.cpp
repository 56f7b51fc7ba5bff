/*
 * Serves RTMP streams on loopback with nginx and feeds them with ffmpeg processes that publish
 * test pictures. start() makes a temporary directory, picks a port and writes the nginx
 * configuration; launchNginx() runs the server from it, both then and on a restart. The publish
 * calls need that directory, and their success says only that ffmpeg is running, so waitPlayable()
 * is what tells that pictures arrive. The directory holds the configuration, logs and encoded
 * pieces, and goes last when everything is stopped.
 */
#include "RtmpServer.h"

#include "PeerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QThread>

namespace {

// Loaded into nginx by full path, so start() looks for it first and can give a clear reason when
// it is absent.
const QString MODULE = QStringLiteral("/usr/lib/nginx/modules/ngx_rtmp_module.so");
const QString FONT = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QStringList encoderArguments()
{
    // A key frame at least every 25 frames is one a second at the source's 25 frames a second,
    // which bounds how long a new player waits for its first picture. The preset and tune keep the
    // encoding quick and its delay short.
    return {QStringLiteral("-c:v"),      QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("ultrafast"), QStringLiteral("-tune"),   QStringLiteral("zerolatency"),
            QStringLiteral("-pix_fmt"),  QStringLiteral("yuv420p"), QStringLiteral("-g"),
            QStringLiteral("25")};
}

QString testSource(const QSize& size, const QString& label)
{
    // A moving test picture with the label and a running frame number in its corner, so a still or
    // stale picture can be told from a live one. arg() leaves %{n} alone, as only a digit after
    // the % makes a place marker; ffmpeg puts the number in, giving "rod_01 50" at frame 50. The
    // label stands between single quotes, so it must hold none.
    return QStringLiteral("testsrc2=size=%1:rate=25,drawtext=fontfile=%2:text='%3 %{n}':x=10:y=10:"
                          "fontsize=24:fontcolor=white:box=1:boxcolor=black")
        .arg(sizeText(size), FONT, label);
}

} // namespace

RtmpServer::RtmpServer() = default;

RtmpServer::~RtmpServer()
{
    stop();
}

bool RtmpServer::start(Mode mode)
{
    // A second start begins anew: the old publishers, server and directory are gone before the new
    // ones are made.
    stop();
    if (!QFile::exists(MODULE)) {
        _error = QStringLiteral("the nginx RTMP module is not installed");
        return false;
    }
    _dir = std::make_unique<QTemporaryDir>();
    if (!_dir->isValid()) {
        _error = QStringLiteral("no temporary directory");
        return false;
    }
    const QString root = _dir->path();
    // nginx does not create the folder of its error log, so it must be there before the launch.
    QDir(root).mkpath(QStringLiteral("logs"));
    QDir(root).mkpath(QStringLiteral("vod"));
    // Kept in the member, so that restart() comes back at the same address and the stream URLs
    // stay valid.
    _port = peers::freePort();
    // On demand, recorded files in the vod folder can be played too. Otherwise a player that asks
    // for a stream nobody publishes is turned away instead of being kept waiting.
    const QString onDemand = mode == Mode::OnDemand ? QStringLiteral("play %1/vod;").arg(root)
                                                    : QStringLiteral("idle_streams off;");
    // With the daemon and the master process off, nginx stays a single child process, so stopping
    // that child stops the whole server. The two wait lines make a player's stream begin with a
    // key frame of video.
    const QString config = QStringLiteral("load_module %1;\n"
                                          "daemon off;\n"
                                          "master_process off;\n"
                                          "worker_processes 1;\n"
                                          "pid %2/nginx.pid;\n"
                                          "error_log %2/logs/error.log warn;\n"
                                          "events { worker_connections 256; }\n"
                                          "rtmp {\n"
                                          "    server {\n"
                                          "        listen 127.0.0.1:%3;\n"
                                          "        chunk_size 4096;\n"
                                          "        application flvplayback {\n"
                                          "            live on;\n"
                                          "            wait_key on;\n"
                                          "            wait_video on;\n"
                                          "            %4\n"
                                          "        }\n"
                                          "    }\n"
                                          "}\n")
                               .arg(MODULE, root)
                               .arg(_port)
                               .arg(onDemand);
    QFile file(root + QStringLiteral("/nginx.conf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        _error = QStringLiteral("cannot write the nginx configuration");
        return false;
    }
    // Closing writes the text out before nginx reads it.
    file.close();
    return launchNginx();
}

bool RtmpServer::restart()
{
    if (!_dir) {
        _error = QStringLiteral("nginx was never started");
        return false;
    }
    // Only the server is replaced: the directory, port and configuration stay, and publishers are
    // neither stopped nor started again.
    if (_nginx)
        peers::stopProcess(*_nginx);
    // The old process may leave the port briefly unbindable.
    QDeadlineTimer free(5000);
    while (!free.hasExpired()) {
        // Lives for one pass only, so a successful try gives the port up again before nginx needs
        // it. After 5 s the launch goes ahead anyway and reports the failure itself.
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, _port))
            break;
        QThread::msleep(50);
    }
    return launchNginx();
}

bool RtmpServer::launchNginx()
{
    const QString root = _dir->path();
    QFile file(root + QStringLiteral("/nginx.conf"));
    _nginx = std::make_unique<QProcess>();
    peers::dieWithParent(*_nginx);
    _nginx->setProcessChannelMode(QProcess::MergedChannels);
    _nginx->setStandardOutputFile(root + QStringLiteral("/logs/nginx.out"));
    _nginx->start(QStringLiteral("nginx"),
                  {QStringLiteral("-p"), root, QStringLiteral("-c"), file.fileName()});
    // A process that starts and then quits over its configuration passes the first test, so the
    // port must answer as well.
    if (!_nginx->waitForStarted(5000) || !peers::waitForPort(_port, 10000)) {
        // Read before stop(), which removes the directory and this log with it.
        QFile out(root + QStringLiteral("/logs/nginx.out"));
        out.open(QIODevice::ReadOnly);
        _error = QStringLiteral("nginx did not start: ") + QString::fromUtf8(out.readAll());
        stop();
        return false;
    }
    return true;
}

qint64 RtmpServer::publisherId(const QString& name) const
{
    // Searched from the newest back, as publishing a name again adds a second entry. The test
    // comes before the decrement takes effect: with three entries i is 2, 1, 0, and with none the
    // body is never entered.
    for (size_t i = _publishers.size(); i-- > 0;)
        if (_publisherNames[i] == name)
            return _publishers[i]->state() == QProcess::Running ? _publishers[i]->processId() : 0;
    return 0;
}

void RtmpServer::stop()
{
    // Publishers go before the server they send to, and the directory goes last because their logs
    // lie in it.
    for (auto& publisher : _publishers)
        peers::stopProcess(*publisher);
    _publishers.clear();
    // Cleared together with the processes, since both lists share one index.
    _publisherNames.clear();
    if (_nginx)
        peers::stopProcess(*_nginx);
    _nginx.reset();
    _dir.reset();
}

QString RtmpServer::applicationUrl() const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/flvplayback").arg(_port);
}

QString RtmpServer::streamUrl(const QString& name) const
{
    return applicationUrl() + QLatin1Char('/') + name;
}

bool RtmpServer::startPublisher(const QString& name, const QStringList& arguments)
{
    // Held locally until it has started, so a failed launch leaves no entry behind. The callers
    // have checked that _dir exists.
    auto process = std::make_unique<QProcess>();
    peers::dieWithParent(*process);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(_dir->path() + QStringLiteral("/logs/publish-%1.log").arg(name));
    // ffmpeg takes keyboard commands from its standard input; the null device keeps it from
    // reading the test's own.
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(QStringLiteral("ffmpeg"), arguments);
    if (!process->waitForStarted(5000)) {
        _error = QStringLiteral("ffmpeg did not start");
        return false;
    }
    // Added as a pair, so that publisherId() finds the process at the index of its name.
    _publishers.push_back(std::move(process));
    _publisherNames.push_back(name);
    return true;
}

bool RtmpServer::publish(const QString& name, const QSize& size)
{
    if (!_dir)
        return false;
    // -re sends the frames at their natural pace; without it the generated picture would be sent
    // as fast as it can be encoded.
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"),        QStringLiteral("-re"),
                          QStringLiteral("-f"),           QStringLiteral("lavfi"),
                          QStringLiteral("-i"),           testSource(size, name)};
    arguments << encoderArguments();
    arguments << QStringLiteral("-f") << QStringLiteral("flv") << streamUrl(name);
    return startPublisher(name, arguments);
}

bool RtmpServer::publishResizing(const QString& name, const QSize& first, const QSize& second,
                                 int seconds)
{
    if (!_dir)
        return false;
    // Two pieces encoded with their headers in every key frame, joined without
    // re-encoding and sent on in a loop: the picture size changes mid-stream.
    QStringList parts;
    int index = 0;
    for (const QSize& size : {first, second}) {
        const QString part = _dir->path() + QStringLiteral("/part%1.ts").arg(index++);
        // Each piece is finished before the next begins. With 2 seconds a piece has 2 x 25 = 50
        // frames, and the full loop takes 4 seconds.
        QProcess encode;
        peers::dieWithParent(encode);
        QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                              QStringLiteral("error"),        QStringLiteral("-y"),
                              QStringLiteral("-f"),           QStringLiteral("lavfi"),
                              QStringLiteral("-i"),           testSource(size, name),
                              QStringLiteral("-t"),           QString::number(seconds)};
        arguments << encoderArguments();
        arguments << QStringLiteral("-x264-params") << QStringLiteral("repeat-headers=1") << part;
        encode.start(QStringLiteral("ffmpeg"), arguments);
        // Both a piece that takes longer than 30 s and one that ffmpeg ends with an error give up
        // the whole call; nothing has been published by then.
        if (!encode.waitForFinished(30000) || encode.exitCode() != 0) {
            _error = QStringLiteral("could not encode the test pieces");
            return false;
        }
        parts << part;
    }
    const QString list = _dir->path() + QStringLiteral("/parts.txt");
    QFile file(list);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The list format of ffmpeg's concat input, one file a line, played in this order.
    for (const QString& part : parts)
        file.write(QStringLiteral("file '%1'\n").arg(part).toUtf8());
    file.close();
    // -stream_loop -1 repeats the list without end, so the size keeps going back and forth. -safe
    // 0 is needed because the list holds absolute paths, which ffmpeg refuses by default. Copying
    // keeps the headers in the key frames, from which a decoder learns of the new size.
    QStringList arguments{QStringLiteral("-hide_banner"),
                          QStringLiteral("-loglevel"),
                          QStringLiteral("error"),
                          QStringLiteral("-re"),
                          QStringLiteral("-stream_loop"),
                          QStringLiteral("-1"),
                          QStringLiteral("-f"),
                          QStringLiteral("concat"),
                          QStringLiteral("-safe"),
                          QStringLiteral("0"),
                          QStringLiteral("-i"),
                          list,
                          QStringLiteral("-c"),
                          QStringLiteral("copy"),
                          QStringLiteral("-f"),
                          QStringLiteral("flv"),
                          streamUrl(name)};
    return startPublisher(name, arguments);
}

bool RtmpServer::waitPlayable(const QString& name, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QProcess probe;
        peers::dieWithParent(probe);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.setStandardInputFile(QProcess::nullDevice());
        // Plays the stream as a client would, decodes one frame and throws it away. Exit code 0
        // thus means that a picture really came through, not just that the server answered.
        probe.start(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"), QStringLiteral("-rtmp_live"), QStringLiteral("live"),
                     QStringLiteral("-i"), streamUrl(name), QStringLiteral("-frames:v"),
                     QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("null"),
                     QStringLiteral("-")});
        // A probe gets at least a second, even near the end: with 300 ms left it still has 1000,
        // so the call can outlast timeoutMs a little.
        if (!probe.waitForFinished(int(qMax<qint64>(1000, deadline.remainingTime())))) {
            peers::stopProcess(probe);
            // No pause here, as the probe has already used up its time; the loop test then ends
            // the wait if the deadline has passed.
            continue;
        }
        // An exit code means something only after a normal exit, so a crashed probe is not taken
        // for success.
        if (probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return true;
        // A refused probe ends at once, so this keeps the retries from running back to back while
        // the publisher is still starting.
        QThread::msleep(200);
    }
    _error = QStringLiteral("stream %1 did not become playable").arg(name);
    return false;
}
