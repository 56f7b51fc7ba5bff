#pragma once

#include <QGraphicsProxyWidget>

#include <functional>

// The proxy that embeds a native widget (a text field's line editor, the web
// view's browser) in the scene. It only reports the widget's keyboard focus,
// which the proxy itself receives.
class TextInputProxy : public QGraphicsProxyWidget
{
    Q_OBJECT
public:
    explicit TextInputProxy(QGraphicsItem* parent = nullptr);

    std::function<void()> onFocusIn;
    std::function<void()> onFocusOut;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
