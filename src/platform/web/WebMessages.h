#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// What the client and its web program (vessara-web) say to each other: one
// JSON object a line, UTF-8, over the program's standard input (commands,
// under the key "do") and a pipe of its own (reports, under the key "on").
//
// Commands: "load" (url), "html" (html), "language" (value, an
// Accept-Language text), "place" (x, y, w, h in the client's window; gx, gy
// the same corner on the screen; zoom; parent, the client's native window or
// 0), "hide", "focus", "blur", "script" (id, script), "type" (text),
// "picture" (id). The end of the input ends the program.
//
// Reports, in the order the browser gives them: "changing" (url, before the
// main frame leaves for it), "location" (url), "loaded" (a page came, also
// one sent with an error status), "error" (code, text: no page came),
// "ended" (the page's renderer ended abnormally), "focus" (in: true or
// false), "escape" (Escape pressed in the page, which does not get it),
// "script" (id, value), "picture" (id, png in Base64).
//
// Nothing secret goes either way: the program only shows pages and says
// where they are.
class WebMessages
{
public:
    static inline const QString DO = QStringLiteral("do");
    static inline const QString ON = QStringLiteral("on");

    static inline const QString LOAD = QStringLiteral("load");
    static inline const QString HTML = QStringLiteral("html");
    static inline const QString LANGUAGE = QStringLiteral("language");
    static inline const QString PLACE = QStringLiteral("place");
    static inline const QString HIDE = QStringLiteral("hide");
    static inline const QString FOCUS = QStringLiteral("focus");
    static inline const QString BLUR = QStringLiteral("blur");
    static inline const QString SCRIPT = QStringLiteral("script");
    static inline const QString TYPE = QStringLiteral("type");
    static inline const QString PICTURE = QStringLiteral("picture");

    static inline const QString CHANGING = QStringLiteral("changing");
    static inline const QString LOCATION = QStringLiteral("location");
    static inline const QString LOADED = QStringLiteral("loaded");
    static inline const QString ERROR = QStringLiteral("error");
    static inline const QString ENDED = QStringLiteral("ended");
    static inline const QString ESCAPE = QStringLiteral("escape");

    // No line is longer; a longer one means the other side has gone wrong.
    static constexpr qsizetype MAX_LINE = 16 * 1024 * 1024;

    // The message as one line, its end included.
    static QByteArray encode(const QJsonObject& message);

    // Takes what arrived and gives back every message completed by it. A line
    // that is not a JSON object is skipped. Once a line outgrows MAX_LINE
    // nothing more is taken: overflowed() tells.
    QList<QJsonObject> take(const QByteArray& bytes);
    bool overflowed() const { return _overflowed; }

private:
    QByteArray _pending;
    bool _overflowed = false;
};
