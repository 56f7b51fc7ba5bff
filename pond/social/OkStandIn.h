#pragma once

#include "SocialStandIn.h"

#include <QHash>
#include <QJsonObject>

// Odnoklassniki: the authorize page with its authorization-code grant (the
// code in the redirect's query), "token.do" that exchanges the code for a
// token (once, for the application's secret key), and "fb.do" with
// "users.getCurrentUser", whose signature is checked. Under /ok/connect and
// /ok/api.
class OkStandIn : public SocialStandIn
{
public:
    explicit OkStandIn(SocialContext& context);

    QString provider() const override { return QStringLiteral("Odnoklassniki"); }
    QString prefix() const override { return QStringLiteral("/ok/"); }
    SocialReply handle(const SocialCall& call) override;
    bool verify(const QString& identifier, const QString& token) const override;

    static QJsonObject demoUser();
    // The MD5 of the sorted name=value pairs other than "sig" and
    // "access_token", followed by the MD5 of the token and the secret key.
    static QString signature(const SocialCall& call, const QString& secretKey);

private:
    SocialReply authorizePage(const SocialCall& call);
    SocialReply grant(const SocialCall& call);
    SocialReply tokenDo(const SocialCall& call);
    SocialReply fbDo(const SocialCall& call);

    QHash<QString, QString> _codes;  // code -> user id, each good once
    QHash<QString, QString> _tokens; // access token -> user id
};
