#pragma once

#include <QGraphicsProxyWidget>

#include <functional>

// The proxy that embeds a native widget (a text field's line editor, the web
// view's browser) in the scene. It reports the widget's keyboard focus, which
// the proxy itself receives, and, when asked to, Tab and Shift+Tab, or Escape,
// which then do nothing else.
class TextInputProxy : public QGraphicsProxyWidget
{
    Q_OBJECT
public:
    explicit TextInputProxy(QGraphicsItem* parent = nullptr);

    std::function<void()> onFocusIn;
    std::function<void()> onFocusOut;
    // Tab (forward true) or Shift+Tab; unset leaves them to Qt's focus chain.
    std::function<void(bool forward)> onTab;
    // Escape; unset leaves it to the widget.
    std::function<void()> onEscape;

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
