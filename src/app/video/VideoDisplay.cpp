/*
 * Keeps a network stream's picture on a screen through lost connections. The reader's reports
 * arrive in the on… slots; its failures all meet in pictureLost(), which has the back-off timer
 * call play() again, while each frame resets that wait and hides the notices. Render reports drive
 * the layout: the fitted rectangle goes to AppConfig first, then to listeners, then to the view.
 * Handlers of the signals may stop the video in the middle of a method, so pointers are tested
 * again after an emit. Teardown runs through stopVideo() and then destroy().
 */
#include "app/video/VideoDisplay.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/log/Console.h"
#include "app/view/ControlBuilder.h"
#include "app/view/dialog/Alert.h"
#include "config/AppConfig.h"
#include "platform/art/Preloader.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/ScreenParts.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/timer/BackOffTimer.h"
#include "platform/video/VideoReader.h"
#include "platform/video/VideoView.h"
#include "ui/group/UIContainer.h"
#include "ui/text/UILabel.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

VideoDisplay::VideoDisplay(DisplayObject* screen, int connectTimeoutMs, QObject* parent)
    : QObject(parent), _screen(screen), _view(new VideoView(INITIAL_WIDTH, INITIAL_HEIGHT)),
      _connection(std::make_unique<VideoReader>()),
      _retry(new BackOffTimer(RETRY_FIRST_MS, RETRY_MAX_MS, this)), _stall(new QTimer(this))
{
    _stall->setSingleShot(true);
    _stall->setInterval(STALL_MS);
    connect(_stall, &QTimer::timeout, this, &VideoDisplay::onStalled);
    // Without a screen the view is still made and fed but has no parent; destroy() deletes it in
    // either case.
    if (_screen)
        _screen->addChildAt(_view, AppConfig::VIDEO_INDEX);
    connect(_view, &VideoView::renderStateChanged, this, &VideoDisplay::onRenderState);
    connect(_connection.get(), &VideoReader::connected, this, &VideoDisplay::onConnected);
    connect(_connection.get(), &VideoReader::connectionFailed, this,
            &VideoDisplay::onConnectionFailed);
    connect(_connection.get(), &VideoReader::streamNotFound, this, &VideoDisplay::onStreamNotFound);
    connect(_connection.get(), &VideoReader::metaData, this, &VideoDisplay::onMetaData);
    connect(_connection.get(), &VideoReader::ended, this, &VideoDisplay::onEnded);
    connect(_connection.get(), &VideoReader::frameReady, this, &VideoDisplay::onFrame);
    connect(_retry, &BackOffTimer::due, this, &VideoDisplay::play);
    connect(_connection.get(), &VideoReader::clipSaved, this, &VideoDisplay::clipSaved);
    // The reader names the file, but listeners get only its folder; the reason goes to the log
    // alone.
    connect(_connection.get(), &VideoReader::clipFailed, this,
            [this](const QString& path, const QString& reason) {
                Console::msg(vessaraVideo(), QStringLiteral("video: clip not saved: ") + reason);
                Q_EMIT clipFailed(QFileInfo(path).absolutePath());
            });
    // The reports are connected and the timeouts set before the first play(), so the first attempt
    // already runs under both.
    _connection->setTimeouts(connectTimeoutMs, SILENCE_MS);
    play();
}

void VideoDisplay::play()
{
    // Also the slot of the back-off timer; after destroy() there is no reader left to start.
    if (_connection)
        _connection->play(AppConfig::VIDEO_URL, AppConfig::STREAM_NAME);
}

VideoDisplay::~VideoDisplay()
{
    destroy();
}

QRect VideoDisplay::fit(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight)
{
    // Guards the divisions below; onRenderState() takes the empty result as nothing to lay out.
    if (screenWidth <= 0 || screenHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return {};
    // The smaller ratio keeps the whole picture inside: 480 × 360 in 1280 × 720 gives min(2.67, 2)
    // = 2, so 960 × 720 at x = 160, y = 0.
    const double scale =
        std::min(double(screenWidth) / pictureWidth, double(screenHeight) / pictureHeight);
    const int width = int(pictureWidth * scale);
    const int height = int(pictureHeight * scale);
    return QRect((screenWidth - width) >> 1, (screenHeight - height) >> 1, width, height);
}

// A connection is no picture yet, so the back-off and the notices stay as they are until
// onFrame().
void VideoDisplay::onConnected()
{
    // FFmpeg's client makes the stream and starts playing within the same
    // exchange; the stream's status reports other than "not found" mean nothing
    // to the screen.
    Console::msg(vessaraVideo(), QStringLiteral("video: connected"));
}

void VideoDisplay::onConnectionFailed(const QString& reason)
{
    Console::msg(vessaraVideo(), QStringLiteral("video: connection failed: ") + reason);
    pictureLost(LangObj::CONNECTION_ERROR);
}

void VideoDisplay::onStreamNotFound(const QString& reason)
{
    Console::msg(vessaraVideo(), QStringLiteral("video: stream not found: ") + reason);
    const QString text = LangObj::get(SERVICE_ERROR_KEY);
    // An empty text would make pictureLost() skip the alert, hence the built-in one.
    pictureLost(text.isEmpty() ? LangObj::builtInText(SERVICE_ERROR_KEY) : text);
}

void VideoDisplay::onEnded()
{
    Console::msg(vessaraVideo(), QStringLiteral("video: the stream ended or went silent"));
    // No alert text: a stream that ends before its first picture is tried again without a word to
    // the user.
    pictureLost(QString());
}

void VideoDisplay::pictureLost(const QString& alert)
{
    // No back-off timer means the video was stopped: neither a notice nor a new attempt may
    // follow.
    if (!_retry)
        return;
    if (_stall)
        _stall->stop();
    showStallMark(false);
    // Once a picture has been shown, losses are told over the video. Before that, one alert is
    // shown per display; a failure without a text leaves _alerted unset, so a later one with a
    // text can still speak.
    if (_shownOnce)
        showLostNotice(true);
    else if (!_alerted && !alert.isEmpty()) {
        // One alert says why the screen waits; the attempts go on behind it.
        _alerted = true;
        showAlert(alert);
    }
    // showAlert() emits alertShown(), and a handler may have stopped the video.
    if (!_retry)
        return;
    Q_EMIT reconnectScheduled(_retry->schedule());
}

void VideoDisplay::onFrame()
{
    _shownOnce = true;
    // Only a real picture resets the wait. A server that accepts connections but sends no frames
    // stays at the longer one, RETRY_MAX_MS.
    if (_retry)
        _retry->reset();
    showLostNotice(false);
    showStallMark(false);
    // Restarted by every picture: it runs out only when pictures stop.
    if (_stall)
        _stall->start();
}

// Runs STALL_MS after the last frame. With silence given up at 5000 ms, the mark stands for about
// 3.5 s before pictureLost() puts the notice in its place.
void VideoDisplay::onStalled()
{
    // The full notice says more, and says it once the stream is given up.
    if (!lostNotice())
        showStallMark(true);
}

QString VideoDisplay::clipFolder()
{
    if (!clipFolderOverride.isEmpty())
        return clipFolderOverride;
    QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // Some systems name no videos folder; the home folder stands in. The path is only put together
    // here, saveClip() creates it.
    if (movies.isEmpty())
        movies = QDir::homePath();
    return movies + QStringLiteral("/Vessara");
}

QString VideoDisplay::clipName(const QString& folder, const QDateTime& at, const QString& rod)
{
    // A rod's number is the service's word: only its digits go into a name.
    QString number;
    // Dropping all but digits keeps path separators out of the file name, and six digits bound its
    // length: "a1/2" becomes "12".
    for (const QChar c : rod)
        if (c.isDigit() && number.size() < 6)
            number += c;
    const QString stem = QStringLiteral("Vessara %1 rod %2")
                             .arg(at.toString(QStringLiteral("yyyy-MM-dd HH.mm")),
                                  number.isEmpty() ? QStringLiteral("0") : number);
    QString name = folder + QLatin1Char('/') + stem + QStringLiteral(".mp4");
    // A name is also taken while only its ".part" file exists. A second clip of the same rod
    // within one minute therefore gets " (2)", the next " (3)".
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral(".part"));
         ++n)
        name = folder + QLatin1Char('/') + stem + QStringLiteral(" (%1).mp4").arg(n);
    return name;
}

VideoDisplay::ClipStart VideoDisplay::saveClip(const QString& rod)
{
    if (!_connection || !_shownOnce)
        return ClipStart::NoPicture;
    if (_connection->isSavingClip())
        return ClipStart::Busy;
    const QString folder = clipFolder();
    // A folder that cannot be made is told as a clip that could not be written.
    QDir().mkpath(folder);
    // A refusal by the reader is told like a missing picture; no file is promised then.
    if (!_connection->saveClip(clipName(folder, QDateTime::currentDateTime(), rod), CLIP_AFTER_MS))
        return ClipStart::NoPicture;
    return ClipStart::Started;
}

DisplayObject* VideoDisplay::stallMark() const
{
    return _stallMark && _stallMark->isVisible() ? _stallMark.data() : nullptr;
}

void VideoDisplay::showStallMark(bool shown)
{
    if (!_view)
        return;
    if (!shown) {
        if (_stallMark)
            _stallMark->setVisible(false);
        return;
    }
    // Made at the first stall and kept hidden between stalls. As a child of the view it moves with
    // the picture.
    if (!_stallMark) {
        // Small, in a corner and in the picture itself: the rod's camera is
        // what the user watches, and nothing here asks anything of them.
        auto* mark = new Preloader;
        mark->setMouseEnabled(false);
        _view->addChild(mark);
        _stallMark = mark;
    }
    _stallMark->setVisible(true);
    placeStallMark();
}

void VideoDisplay::placeStallMark()
{
    if (!_stallMark || !_view)
        return;
    const double sf = AppConfig::scaleFactor > 0 ? AppConfig::scaleFactor : 1;
    _stallMark->setScaleXY(STALL_MARK_SCALE * sf);
    // The sign turns around its origin: its centre sits a margin in from the
    // top right corner.
    const double half = _stallMark->width() / 2;
    // Half the width serves both axes, so the mark is treated as square. In a view 960 wide, a
    // mark of 40 with a margin of 10 has its centre at (930, 30).
    const double margin = DialogStyle::MARGIN / 2 * sf;
    _stallMark->setPos(_view->viewSize().width() - margin - half, margin + half);
}

DisplayObject* VideoDisplay::lostNotice() const
{
    return _lostNotice && _lostNotice->isVisible() ? _lostNotice.data() : nullptr;
}

void VideoDisplay::showLostNotice(bool shown)
{
    if (!_view)
        return;
    if (!shown) {
        if (_lostNotice)
            _lostNotice->setVisible(false);
        return;
    }
    if (!_lostNotice) {
        // Over the last picture, which stays to show where the rod was.
        auto* notice = new DisplayObject;
        // Made before the label so that it lies under the text; it is filled only once the label's
        // size is known.
        auto* box = new Shape(notice);
        UILabel* text = ControlBuilder::label(LangObj::get(VIDEO_LOST_KEY), DialogStyle::WHITE,
                                              DialogStyle::TEXT_SIZE, true, notice);
        const double padding = DialogStyle::MARGIN / 2;
        box->fillRect(QRectF(0, 0, text->width() + 2 * padding, text->height() + 2 * padding),
                      Qt::black, 0.6, padding / 2);
        text->setPos(padding, padding);
        notice->setMouseEnabled(false);
        notice->setMouseChildren(false);
        _view->addChild(notice);
        _lostNotice = notice;
    }
    _lostNotice->setVisible(true);
    placeLostNotice();
}

void VideoDisplay::placeLostNotice()
{
    if (!_lostNotice || !_view)
        return;
    _lostNotice->setScaleXY(AppConfig::scaleFactor > 0 ? AppConfig::scaleFactor : 1);
    // Centred across, two thirds down: the screen's toasts take the middle.
    const QSize box = _view->viewSize();
    // In a view 720 high, a notice 60 high gets its top at 480 - 30 = 450.
    _lostNotice->setPos(UIContainer::integerHalf(box.width() - _lostNotice->width()),
                        box.height() * 2 / 3 - UIContainer::integerHalf(_lostNotice->height()));
}

void VideoDisplay::onMetaData(const QVariantMap&)
{
    // New attempts reuse the same reader, so the view is attached once, however often a
    // description arrives; stopVideo() clears the flag.
    if (_attached || !_view || !_connection)
        return;
    _attached = true;
    _view->attach(_connection.get());
}

void VideoDisplay::onRenderState()
{
    if (!_view || !_view->hasPicture())
        return;
    double screenWidth = AppConfig::appWidth;
    double screenHeight = AppConfig::appHeight;
    // The stage's real size counts where there is one; the configured size serves a view that is
    // on no stage.
    if (const Stage* stage = _view->stage()) {
        screenWidth = stage->stageWidth();
        screenHeight = stage->stageHeight();
    }
    const QSize picture = _view->pictureSize();
    const QRect rect = fit(int(screenWidth), int(screenHeight), picture.width(), picture.height());
    // A very flat picture can be cut to nothing: 1000 × 1 in 100 × 100 has scale 0.1 and height 0.
    // The previous layout then stays.
    if (rect.isEmpty())
        return;
    _fitted = rect;
    // Written before the signal so that its handlers read the new values; the view itself moves
    // only afterwards. The fitted rectangle never starts left of 0, so the unsigned conversion
    // keeps its value.
    AppConfig::startX = unsigned(rect.x());
    AppConfig::videoWidth = unsigned(rect.width());
    Q_EMIT positionSetted();
    // A handler of the report may have stopped the video.
    if (!_view)
        return;
    _view->setPos(rect.x(), rect.y());
    _view->setViewSize(rect.width(), rect.height());
    // Both are placed from the view's size, so they follow setViewSize().
    placeLostNotice();
    placeStallMark();
}

void VideoDisplay::showAlert(const QString& text)
{
    if (_screen)
        Alert::show(text, _screen, DialogStyle::FONT);
    Q_EMIT alertShown(text);
}

void VideoDisplay::stopVideo()
{
    // The timers go first, so that no due attempt starts the stream again during the teardown.
    takeDown(_retry);
    if (_stall)
        _stall->stop();
    takeDown(_stall);
    if (_connection) {
        // Cut before stop(), so that a report of the closing stream cannot reach pictureLost().
        // Clip reports end here too.
        disconnect(_connection.get(), nullptr, this, nullptr);
        _connection->stop();
    }
    if (_view) {
        disconnect(_view, nullptr, this, nullptr);
        _view->detach();
        _view->clear();
        if (DisplayObject* parent = _view->parentObject())
            parent->removeChild(_view);
    }
    _attached = false;
}

void VideoDisplay::destroy()
{
    // Has to come first: it detaches the view from the reader and from its parent, so the view can
    // be deleted here and the reader after it.
    stopVideo();
    // The view is off the screen now and owned by nobody else.
    delete _view.data();
    _view = nullptr;
    _connection.reset();
    _screen = nullptr;
}
