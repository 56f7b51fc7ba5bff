#pragma once

#include "platform/display/DisplayObject.h"
#include "platform/video/VideoReader.h"
#include "platform/video/VideoView.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <memory>

class BackOffTimer;
class QTimer;

// The rod camera's live picture on the fishing screen.
//
// Made with the screen: puts its view at layer VIDEO_INDEX of the screen and
// connects to VIDEO_URL to play STREAM_NAME. When the stream's description
// arrives the view starts showing its pictures; at each render report of the
// view (the first picture, and every change of the picture's size) the picture
// is fitted to the screen, startX and videoWidth are written and
// positionSetted ("position_setted") follows.
//
// The picture is kept coming for as long as the display lives: a connection
// that fails, a stream the server does not have, a stream that ends and one
// that goes SILENCE_MS without a picture all lead to a new attempt, first after
// RETRY_FIRST_MS, then after twice the last wait up to RETRY_MAX_MS. Before the
// first picture the first failure is shown as an alert (a refused or failed
// connection, or a missing stream); once pictures have been shown, a lost
// picture is said over the video until the next one comes. A picture that
// stands still for STALL_MS (a phone's link that holds the stream back for a
// moment) gets a small spinning mark in its corner, gone with the next picture,
// so that a frozen rod is not taken for a still one.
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
    // Opening a stream is about seven round trips and a key frame; on a bad
    // mobile link (400 ms) one of them lost and sent again costs a second or
    // more, and 6 s have been seen with a single loss: this leaves room for a
    // second one. A stream that stays silent after it has opened is given up
    // after SILENCE_MS, not this.
    static constexpr int CONNECT_TIMEOUT_MS = 15000;
    // A stream without a picture for this long counts as ended.
    static constexpr int SILENCE_MS = 5000;
    // The waits between attempts are short: the picture must be back within a
    // moment of the server publishing again.
    static constexpr int RETRY_FIRST_MS = 250;
    static constexpr int RETRY_MAX_MS = 500;
    static inline const QString VIDEO_LOST_KEY = QStringLiteral("and_video_lost");
    // A picture that stood still this long is marked as held up.
    static constexpr int STALL_MS = 1500;
    static constexpr double STALL_MARK_SCALE = 0.5;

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
    // The text over the video that says the picture is lost, while it shows.
    DisplayObject* lostNotice() const;
    // The mark over a picture that has stood still for STALL_MS, while it shows.
    DisplayObject* stallMark() const;

    // A clip of the rod's picture: what the reader keeps of the last half
    // minute and the next CLIP_AFTER_MS, saved in clipFolder() under a name of
    // the date, the time and the rod. clipSaved or clipFailed follows Started.
    enum class ClipStart
    {
        Started,
        Busy,
        NoPicture
    };
    static constexpr int CLIP_AFTER_MS = 10000;
    ClipStart saveClip(const QString& rod);
    // The user's videos folder, a folder "Vessara" in it; tests set their own.
    static QString clipFolder();
    static inline QString clipFolderOverride;
    // "Vessara 2027-01-04 14.03 rod 1.mp4", or with " (2)" and on while taken.
    static QString clipName(const QString& folder, const QDateTime& at, const QString& rod);

Q_SIGNALS:
    void positionSetted();
    // An alert was shown with this text.
    void alertShown(const QString& text);
    // The next attempt to get the picture starts after delayMs.
    void reconnectScheduled(int delayMs);
    void clipSaved(const QString& path);
    // The clip could not be written in `folder`.
    void clipFailed(const QString& folder);

private:
    void onConnected();
    void onConnectionFailed(const QString& reason);
    void onStreamNotFound(const QString& reason);
    void onEnded();
    void onFrame();
    void onRenderState();
    void showAlert(const QString& text);
    // The picture did not come or stopped: say so if one was shown, try again.
    void pictureLost(const QString& alert);
    void play();
    void showLostNotice(bool shown);
    void placeLostNotice();
    void onStalled();
    void showStallMark(bool shown);
    void placeStallMark();

    QPointer<DisplayObject> _screen;
    QPointer<VideoView> _view;
    std::unique_ptr<VideoReader> _connection;
    QPointer<BackOffTimer> _retry;
    QPointer<DisplayObject> _lostNotice;
    QPointer<DisplayObject> _stallMark;
    QPointer<QTimer> _stall;
    QRect _fitted;
    bool _attached = false;
    bool _shownOnce = false;
    bool _alerted = false;
};
