#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class DisplayObject;
class ToastView;

// The texts of every toast shown under a display object while this lives, in
// the order they came up; a toast closes by itself, so a test cannot always
// catch one on the screen.
class ShownToasts : public QObject
{
public:
    explicit ShownToasts(DisplayObject* owner);

    bool contains(const QString& text) const { return texts.contains(text); }
    int count(const QString& text) const { return int(texts.count(text)); }
    QString joined() const { return texts.join(QStringLiteral(" | ")); }
    // Whether one of them is still on the screen.
    bool anyShown() const;

    QStringList texts;

private:
    QList<QPointer<ToastView>> _toasts;
};
