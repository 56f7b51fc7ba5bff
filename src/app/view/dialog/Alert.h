#pragma once

#include "platform/display/Shape.h"
#include "ui/buttons/UIButton.h"
#include "ui/group/UIContainer.h"
#include "ui/text/UILabel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// The one alert of the application: a message in a box with an "OK" button over
// a dark fog covering the application area. While it is shown it stays above
// everything: whatever is added under its owner afterwards, fog and box are put
// back on top. Showing another message replaces it (the replaced alert's
// callback runs); showing the message that is open keeps the open alert as it is.
// The callback runs once, after fog and box have left the owner.
class Alert : public QObject
{
    Q_OBJECT
public:
    // Box width in design units; the background is stretched to it.
    static constexpr double BOX_WIDTH = 400;

    static Alert* show(const QString& message = QString(), DisplayObject* owner = nullptr,
                       const QString& fontFamily = QStringLiteral("Myriad Pro"),
                       std::function<void()> callback = {}, bool showButton = true,
                       bool isHtml = false);
    // Replaces the text of the alert shown, if any.
    static void setMessage(const QString& text);
    static void close();

    static bool isShown() { return !_open.isNull(); }
    static Alert* current() { return _open.data(); }
    // The text the open alert shows; empty when none is shown.
    static QString shownMessage();

    DisplayObject* fog() const;
    DisplayObject* box() const;
    UIButton* button() const { return _button.data(); }

private:
    Alert(DisplayObject* owner, const QString& fontFamily, bool showButton, bool isHtml);
    void setText(const QString& text);
    void layout();
    void onOwnerChildAdded(DisplayObject* child);

    static inline QPointer<Alert> _open;
    static inline QString _lastMessage;

    QPointer<DisplayObject> _owner;
    QPointer<Shape> _fog;
    QPointer<DisplayObject> _box;
    QPointer<UIContainer> _background;
    QPointer<UILabel> _label;
    QPointer<UIButton> _button;
    std::function<void()> _callback;
    bool _isHtml;
    bool _raising = false;
};
