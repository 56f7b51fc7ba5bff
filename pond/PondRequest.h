#pragma once

#include <QHash>
#include <QString>

class QHttpServerRequest;

// The parameters of one request: the query of the address and, for a form
// POST, the form body, decoded as browsers and the client encode them
// ("+" or %20 for a space, UTF-8). The first occurrence of a name wins.
// Readers check shape and range, so a handler never sees a value it cannot use.
class PondRequest
{
public:
    explicit PondRequest(const QHttpServerRequest& request);

    // Values longer than this are refused rather than cut.
    static constexpr int MAX_VALUE_LENGTH = 4096;
    static constexpr int MAX_BODY_SIZE = 64 * 1024;

    QString path() const { return _path; }
    bool has(const QString& name) const { return _values.contains(name); }
    QString text(const QString& name) const { return _values.value(name); }
    // Whether every name and value was UTF-8 and fit the size limits.
    bool isWellFormed() const { return _wellFormed; }
    // A whole number within [min, max]; false when absent or anything else.
    bool integer(const QString& name, qint64 min, qint64 max, qint64* out) const;
    // 0/1 or false/true; false when present with another value.
    bool flag(const QString& name, bool* out) const;
    // The language to answer in: the call's `lang`, else the one its
    // Accept-Language header asks for, else the service's own (Russian).
    QString lang() const;
    // The call's `lang`, else the service's own: for what a call sends on to
    // others (an operator's line to an angler), where the caller's own
    // language has no say.
    QString givenLang() const;

private:
    void addForm(const QByteArray& encoded);

    QString _path;
    QHash<QString, QString> _values;
    QString _acceptedLang;
    bool _wellFormed = true;
};
