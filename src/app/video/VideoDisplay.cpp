#include "app/video/VideoDisplay.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/log/Console.h"
#include "app/view/dialog/Alert.h"
#include "config/AppConfig.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Stage.h"
#include "platform/video/VideoReader.h"
#include "platform/video/VideoView.h"

#include <algorithm>

VideoDisplay::VideoDisplay(DisplayObject* screen, int connectTimeoutMs, QObject* parent)
    : QObject(parent), _screen(screen), _view(new VideoView(INITIAL_WIDTH, INITIAL_HEIGHT)),
      _connection(std::make_unique<VideoReader>())
{
    if (_screen)
        _screen->addChildAt(_view, AppConfig::VIDEO_INDEX);
    connect(_view, &VideoView::renderStateChanged, this, &VideoDisplay::onRenderState);
    connect(_connection.get(), &VideoReader::connected, this, &VideoDisplay::onConnected);
    connect(_connection.get(), &VideoReader::connectionFailed, this,
            &VideoDisplay::onConnectionFailed);
    connect(_connection.get(), &VideoReader::streamNotFound, this, &VideoDisplay::onStreamNotFound);
    connect(_connection.get(), &VideoReader::metaData, this, &VideoDisplay::onMetaData);
    _connection->setTimeouts(connectTimeoutMs, CONNECT_TIMEOUT_MS);
    _connection->play(AppConfig::VIDEO_URL, AppConfig::STREAM_NAME);
}

VideoDisplay::~VideoDisplay()
{
    destroy();
}

QRect VideoDisplay::fit(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight)
{
    if (screenWidth <= 0 || screenHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return {};
    const double scale =
        std::min(double(screenWidth) / pictureWidth, double(screenHeight) / pictureHeight);
    const int width = int(pictureWidth * scale);
    const int height = int(pictureHeight * scale);
    return QRect((screenWidth - width) >> 1, (screenHeight - height) >> 1, width, height);
}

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
    showAlert(LangObj::CONNECTION_ERROR);
}

void VideoDisplay::onStreamNotFound(const QString& reason)
{
    Console::msg(vessaraVideo(), QStringLiteral("video: stream not found: ") + reason);
    const QString text = LangObj::get(SERVICE_ERROR_KEY);
    showAlert(text.isEmpty() ? LangObj::builtInText(SERVICE_ERROR_KEY) : text);
}

void VideoDisplay::onMetaData(const QVariantMap&)
{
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
    if (const Stage* stage = _view->stage()) {
        screenWidth = stage->stageWidth();
        screenHeight = stage->stageHeight();
    }
    const QSize picture = _view->pictureSize();
    const QRect rect = fit(int(screenWidth), int(screenHeight), picture.width(), picture.height());
    if (rect.isEmpty())
        return;
    _fitted = rect;
    AppConfig::startX = unsigned(rect.x());
    AppConfig::videoWidth = unsigned(rect.width());
    Q_EMIT positionSetted();
    // A handler of the report may have stopped the video.
    if (!_view)
        return;
    _view->setPos(rect.x(), rect.y());
    _view->setViewSize(rect.width(), rect.height());
}

void VideoDisplay::showAlert(const QString& text)
{
    if (_screen)
        Alert::show(text, _screen, DialogStyle::FONT);
    Q_EMIT alertShown(text);
}

void VideoDisplay::stopVideo()
{
    if (_connection) {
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
    stopVideo();
    // The view is off the screen now and owned by nobody else.
    delete _view.data();
    _view = nullptr;
    _connection.reset();
    _screen = nullptr;
}
