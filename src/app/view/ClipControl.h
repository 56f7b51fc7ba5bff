#pragma once

#include <QObject>
#include <QPointer>

class DisplayObject;
class UIButton;
class UILabel;

// The fishing screen's clip button, with its caption, in the column of the
// chat button just above it; and its key, CLIP_KEY, which does what a tap
// does while no text input has the keyboard. Says saveAsked() for either.
class ClipControl : public QObject
{
    Q_OBJECT
public:
    static constexpr int CLIP_KEY = Qt::Key_C;

    explicit ClipControl(DisplayObject* surface, QObject* parent = nullptr);
    ~ClipControl() override;

    UIButton* button() const { return _button; }
    DisplayObject* displayObject() const { return _group; }
    void destroy();

Q_SIGNALS:
    void saveAsked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<DisplayObject> _group;
    QPointer<UIButton> _button;
    QPointer<UILabel> _caption;
};
