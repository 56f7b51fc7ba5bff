#pragma once

#include "SocialStandIn.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>

// Twitter with OAuth 1.0a: request token, authorize page, access token and
// "account/verify_credentials.json", each request's signature checked with
// the consumer secret and the secret of the token it carries; a timestamp
// more than ten minutes off, or a nonce seen before, is refused. Under
// /twitter.
class TwitterStandIn : public SocialStandIn
{
public:
    explicit TwitterStandIn(SocialContext& context);

    QString provider() const override { return QStringLiteral("Twitter"); }
    QString prefix() const override { return QStringLiteral("/twitter/"); }
    SocialReply handle(const SocialCall& call) override;
    bool verify(const QString& identifier, const QString& token) const override;

    static QJsonObject demoUser();
    // RFC 5849: the signature a request must carry.
    static QString signature(const SocialCall& call, const QString& consumerSecret,
                             const QString& tokenSecret);

private:
    struct Token
    {
        QString secret;
        QString callback; // request tokens
        QString verifier; // request tokens, once allowed
        QString user;     // access tokens
    };

    // The refusal of a request whose OAuth parameters or signature are wrong.
    std::optional<SocialReply> refusal(const SocialCall& call, const QString& tokenSecret);
    SocialReply requestToken(const SocialCall& call);
    SocialReply authorizePage(const SocialCall& call);
    SocialReply grant(const SocialCall& call);
    SocialReply accessToken(const SocialCall& call);
    SocialReply verifyCredentials(const SocialCall& call);

    QHash<QString, Token> _requestTokens;
    QHash<QString, Token> _accessTokens;
    QSet<QString> _nonces;
};
