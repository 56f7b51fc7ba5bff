/*
 * Catches Escape and Tab in event(), before QGraphicsProxyWidget can pass them to the embedded
 * widget or move the focus, and calls the handler set for them. With no handler set, or with Ctrl
 * or Alt held, the key goes on to the base class.
 */
#include "platform/text/TextInputProxy.h"

#include <QKeyEvent>

TextInputProxy::TextInputProxy(QGraphicsItem* parent) : QGraphicsProxyWidget(parent) {}

bool TextInputProxy::event(QEvent* event)
{
    if (onEscape && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        !(static_cast<QKeyEvent*>(event)->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        event->accept();
        // A copy: the handler may take this proxy down.
        const auto handler = onEscape;
        handler();
        return true;
    }
    if (onTab && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        // Shift+Tab usually arrives as Key_Backtab, but Key_Tab with Shift held counts as backward
        // too: plain Tab calls the handler with true, both other forms with false.
        const bool backward = key->key() == Qt::Key_Backtab ||
                              (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            event->accept();
            // A copy: the handler may move the focus and take this field down.
            const auto handler = onTab;
            handler(!backward);
            return true;
        }
    }
    return QGraphicsProxyWidget::event(event);
}

void TextInputProxy::focusInEvent(QFocusEvent* event)
{
    // The base class goes first, so its own focus handling is done before the handler runs.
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
