#include "platform/text/TextInputProxy.h"

TextInputProxy::TextInputProxy(QGraphicsItem* parent) : QGraphicsProxyWidget(parent) {}

void TextInputProxy::focusInEvent(QFocusEvent* event)
{
    QGraphicsProxyWidget::focusInEvent(event);
    if (onFocusIn)
        onFocusIn();
}

void TextInputProxy::focusOutEvent(QFocusEvent* event)
{
    QGraphicsProxyWidget::focusOutEvent(event);
    if (onFocusOut)
        onFocusOut();
}
