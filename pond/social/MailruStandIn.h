#pragma once

#include "SocialStandIn.h"

#include <QHash>
#include <QJsonObject>

// Mailru: the authorize page with its implicit grant (the token in the
// redirect's fragment) and the platform API's "users.getInfo", whose
// signature is checked. Under /mailru/connect and /mailru/api.
class MailruStandIn : public SocialStandIn
{
public:
    explicit MailruStandIn(SocialContext& context);

    QString provider() const override { return QStringLiteral("Mailru"); }
    QString prefix() const override { return QStringLiteral("/mailru/"); }
    SocialReply handle(const SocialCall& call) override;
    bool verify(const QString& identifier, const QString& token) const override;

    static QJsonObject demoUser();
    // The MD5 of the sorted name=value pairs other than "sig", followed by the
    // application's secret key.
    static QString signature(const SocialCall& call, const QString& secretKey);

private:
    std::optional<SocialReply> refusal(const SocialCall& call) const;
    SocialReply grant(const SocialCall& call);
    SocialReply api(const SocialCall& call);

    QHash<QString, QString> _tokens; // session key -> user id
};
