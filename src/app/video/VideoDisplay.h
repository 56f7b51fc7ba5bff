#pragma once

#include "platform/display/DisplayObject.h"
#include "platform/video/VideoReader.h"
#include "platform/video/VideoView.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <memory>

// The rod camera's live picture on the fishing screen.
//
// Made with the screen: puts its view at layer VIDEO_INDEX of the screen and
// connects to VIDEO_URL to play STREAM_NAME. When the stream's description
// arrives the view starts showing its pictures; at each render report of the
// view (the first picture, and every change of the picture's size) the picture
// is fitted to the screen, startX and videoWidth are written and
// positionSetted ("position_setted") follows. A refused or failed connection
// and a stream the server does not have are shown as alerts; nothing is retried.
class VideoDisplay : public QObject
{
    Q_OBJECT
public:
    static inline const QString POSITION_SETTED = QStringLiteral("position_setted");
    // The text of a missing stream: the dictionary's, or the built-in one where
    // the dictionary left it empty.
    static inline const QString SERVICE_ERROR_KEY = QStringLiteral("service_error");
    static constexpr int INITIAL_WIDTH = 480;
    static constexpr int INITIAL_HEIGHT = 360;

    // How long connecting may take before it counts as a failed connection.
    static constexpr int CONNECT_TIMEOUT_MS = 10000;

    explicit VideoDisplay(DisplayObject* screen, int connectTimeoutMs = CONNECT_TIMEOUT_MS,
                          QObject* parent = nullptr);
    ~VideoDisplay() override;

    // The picture w × h fitted into a screen W × H: scaled to the largest size
    // that fits, cut to whole units, centred with integer halves.
    static QRect fit(int screenWidth, int screenHeight, int pictureWidth, int pictureHeight);

    // The stream's description arrived.
    void onMetaData(const QVariantMap& info);

    // Stops showing: the stream stops, reports are no longer heard, the view is
    // emptied and taken off the screen.
    void stopVideo();
    // stopVideo(), then lets go of everything. Safe to call twice.
    void destroy();

    VideoView* view() const { return _view; }
    QRect fitted() const { return _fitted; }

Q_SIGNALS:
    void positionSetted();
    // An alert was shown with this text.
    void alertShown(const QString& text);

private:
    void onConnected();
    void onConnectionFailed(const QString& reason);
    void onStreamNotFound(const QString& reason);
    void onRenderState();
    void showAlert(const QString& text);

    QPointer<DisplayObject> _screen;
    QPointer<VideoView> _view;
    std::unique_ptr<VideoReader> _connection;
    QRect _fitted;
    bool _attached = false;
};
