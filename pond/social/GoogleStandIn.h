#pragma once

#include "SocialStandIn.h"

#include <QHash>
#include <QJsonObject>

// Google: the authorize page with its implicit grant (the token in the
// redirect's fragment) and the "userinfo" call. Under /google/accounts and
// /google/apis.
class GoogleStandIn : public SocialStandIn
{
public:
    explicit GoogleStandIn(SocialContext& context);

    QString provider() const override { return QStringLiteral("Google"); }
    QString prefix() const override { return QStringLiteral("/google/"); }
    SocialReply handle(const SocialCall& call) override;
    bool verify(const QString& identifier, const QString& token) const override;

    static QJsonObject demoUser();

private:
    std::optional<SocialReply> refusal(const SocialCall& call) const;
    SocialReply grant(const SocialCall& call);
    SocialReply userinfo(const SocialCall& call);

    QHash<QString, QString> _tokens; // access token -> user id
};
