#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <array>

class DisplayObject;
class Picture;
class Stage;
class ControlGlyph;

// The movement controls of the fishing screen: a cross with four arrows and the
// pull/release pair. They send nothing themselves: holding one sets its flag in
// KeyState, which the fishing screen's command loop reads.
//
// Built hidden; activateVisualControls() puts the cross and the pair on the
// screen and starts listening, deactivateVisualControls() takes them off again.
//
// A flag lives exactly as long as what holds it: a pointer that pressed the
// control (lifted by its release anywhere on the screen or by sliding off the
// control) or a key. Each finger on a touch screen is a pointer of its own, so
// two arrows held together make a diagonal. Deactivating clears all six flags,
// and so does the application losing the user's attention (an incoming call, a
// switch to another application), so a rod never moves by itself after the
// controls are gone or out of sight.
//
// While the rod cannot be reached (showLinkLost), the controls stay where they
// are and go on following what is held, dimmed under a mark that says so: a
// control still held when the link is back moves the rod at once, without a
// new press, and one let go meanwhile does not.
//
// Keys, while the controls are active, wherever the focus is (but not while a
// text input has it, nor while a dialog or an alert covers the controls): the arrow keys move,
// PageUp pulls the line in, PageDown lets it out. They are read by name, not by character, so any
// keyboard layout works.
class ArrowsView : public QObject
{
    Q_OBJECT
public:
    // A text input has the keyboard: keys are typed, not commands.
    static bool textInputHasFocus();
    static constexpr double ARROW_IDLE_ALPHA = 0.4;
    static constexpr double ARROW_PRESSED_ALPHA = 1.0;
    static constexpr double ARROW_LIFTED_ALPHA = 0.5;
    // The controls' opacity while the rod cannot be reached.
    static constexpr double LINK_LOST_ALPHA = 0.45;
    static inline const QString LINK_LOST_KEY = QStringLiteral("and_rod_offline");
    static constexpr int LOOK_IDLE = 1;
    static constexpr int LOOK_PULL = 2;
    static constexpr int LOOK_RELEASE = 3;
    static constexpr Qt::Key PULL_KEY = Qt::Key_PageUp;
    static constexpr Qt::Key RELEASE_KEY = Qt::Key_PageDown;

    // screen: the display object the controls are shown on.
    explicit ArrowsView(DisplayObject* screen, QObject* parent = nullptr);
    ~ArrowsView() override;

    void activateVisualControls();
    void deactivateVisualControls();
    // The mark over the controls while the rod cannot be reached.
    void showLinkLost(bool lost);
    // The mark, while it shows.
    DisplayObject* linkLostMark() const;
    // Deactivates if need be, deletes the controls and drops every reference.
    void destroy();
    bool isActive() const { return _active; }

    // Scales and places the cross and the pair against the video's edges, from
    // the geometry in AppConfig.
    void placeControls();

    DisplayObject* cross() const { return _cross; }
    DisplayObject* pair() const { return _pair; }
    DisplayObject* upArrow() const { return _controls[Up]; }
    DisplayObject* downArrow() const { return _controls[Down]; }
    DisplayObject* leftArrow() const { return _controls[Left]; }
    DisplayObject* rightArrow() const { return _controls[Right]; }
    DisplayObject* rollButton() const { return _controls[Pull]; }
    DisplayObject* releaseButton() const { return _controls[Release]; }
    // The pair's look: LOOK_IDLE, LOOK_PULL or LOOK_RELEASE.
    int pairLook() const { return _pairLook; }

Q_SIGNALS:
    // A control's flag has just been set, by a key, a pointer or a finger: the
    // command loop may send at once instead of at its next tick.
    void controlPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Control
    {
        Up,
        Down,
        Left,
        Right,
        Pull,
        Release,
        ControlCount
    };

    void buildCross();
    void buildPair();
    void placeLinkLostMark();
    void onControlPressed(DisplayObject* target);
    void onControlLeft(DisplayObject* target);
    void onStageRelease();
    int controlOf(const DisplayObject* target) const;
    int currentPointer() const;
    void liftPointer(int pointer);
    // Lets go of everything held, pointers and keys.
    void releaseAll();
    void setKeyHeld(int control, bool down);
    // Brings the flag and the look of a control in line with what holds it.
    void apply(int control);
    void showPairLook(int look);
    static bool& flagOf(int control);
    static int controlForKey(int key);

    QPointer<DisplayObject> _screen;
    QPointer<Stage> _stage;
    QPointer<DisplayObject> _cross;
    QPointer<DisplayObject> _pair;
    QPointer<DisplayObject> _linkLostMark;
    bool _linkLost = false;
    QPointer<Picture> _pairPicture;
    QPointer<ControlGlyph> _pairGlyph;
    std::array<QPointer<DisplayObject>, ControlCount> _controls;
    std::array<bool, ControlCount> _keyHeld{};
    std::array<bool, ControlCount> _shownHeld{};
    // What each pointer holds down, by the stage's pointer number.
    QHash<int, int> _pointerControls;
    int _pairLook = LOOK_IDLE;
    bool _active = false;
    QList<QMetaObject::Connection> _connections;
};
