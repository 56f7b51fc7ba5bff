#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// The result of a social provider: "success" with the user's record as the
// network returned it, or "fail" with a reason and, where there is one, a
// record of details. The description starts with the provider's name.
//
// accessToken is the network's token for the user (empty on "fail"), which
// the service may verify with the network itself.
class OAuthEvents
{
public:
    static inline const QString SUCCESS = QStringLiteral("success");
    static inline const QString FAIL = QStringLiteral("fail");

    OAuthEvents() = default;
    OAuthEvents(const QString& type, const QString& description,
                std::optional<QJsonObject> json = std::nullopt, bool bubbles = false,
                bool cancelable = false);

    const QString& type() const { return _type; }
    const QString& description() const { return _description; }
    const std::optional<QJsonObject>& json() const { return _json; }
    bool bubbles() const { return _bubbles; }
    bool cancelable() const { return _cancelable; }

    QString accessToken;

    OAuthEvents clone() const { return *this; }

private:
    QString _type;
    QString _description;
    std::optional<QJsonObject> _json;
    bool _bubbles = false;
    bool _cancelable = false;
};

Q_DECLARE_METATYPE(OAuthEvents)
