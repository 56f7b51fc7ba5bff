#pragma once

#include "social/ISocialOAuth.h"

#include <QList>
#include <QPair>
#include <QString>

// Twitter's sign-in, OAuth 1.0a. A signed request for a request token comes
// first, before any page (an answer without one ends the attempt); then the
// authorize page with that token, whose redirect carries the verifier and,
// to be taken, that same token; then a signed exchange of request token and
// verifier for an access token; and last the signed user request. Every
// request is a GET with all OAuth parameters, the signature too, in the query.
//
// Signing: the parameters' names and values percent-encoded (RFC 3986: only
// letters, digits, "-", ".", "_" and "~" stay), sorted, joined into the
// parameter string; the base string is the method, the encoded address and
// the encoded parameter string joined by "&"; the key is the encoded
// consumer secret, "&" and the encoded token secret; the signature is the
// HMAC-SHA1 of the base string, in Base64.
class OAuthTwitter : public ISocialOAuth
{
    Q_OBJECT
public:
    using Parameters = QList<QPair<QString, QString>>;

    static inline const QString PLATFORM = QStringLiteral("Twitter");
    static inline const QString REQUEST_TOKEN = QStringLiteral("/oauth/request_token");
    static inline const QString ACCESS = QStringLiteral("/oauth/access_token");
    static inline const QString AUTHORIZE = QStringLiteral("/oauth/authorize");
    static inline const QString METHOD_ACCOUNT_VERIFY_CREDENTIALS =
        QStringLiteral("account/verify_credentials.json");
    static inline const QString CRYPTO_SHA1 = QStringLiteral("sha1");
    static inline const QString API_SERVER = QStringLiteral("https://api.twitter.com");

    OAuthTwitter(const QString& consumerKey, const QString& consumerSecret,
                 const QString& redirect = defaultRedirect(), const QString& apiServer = API_SERVER,
                 const QString& apiVersion = QStringLiteral("1.1"), QObject* parent = nullptr);

    void authorize(IHTMLWrapper* wrapper) override;

    static QString percentEncode(const QString& value);
    // name=value pairs of the encoded parameters, sorted by encoded name (then
    // encoded value), joined by "&".
    static QString prepareParams(const Parameters& parameters);
    static QString prepareBaseString(const QString& address, const QString& parameterString,
                                     const QString& method = QStringLiteral("GET"));
    static QString signing_key(const QString& consumerSecret, const QString& tokenSecret);
    static QString getSignature(const QString& baseString, const QString& signingKey);
    // A nonce from a uniform random number in [0, 1]: the nearest whole number
    // to it times 99999, in lower-case hexadecimal.
    static QString nonceFor(double uniform);
    // Unix time in seconds, to the nearest second.
    static QString timestampFor(qint64 msecsSinceEpoch);

    // The OAuth parameters of one request, signed: the six of every request,
    // "oauth_token" and "oauth_verifier" when not empty, "oauth_signature" last.
    Parameters signedParameters(const QString& address, const QString& token,
                                const QString& verifier, const QString& tokenSecret) const;

protected:
    void parseLocationData(const QString& location) override;

private:
    static QString defaultRedirect();
    static QHash<QString, QString> parseReply(const QString& body);
    // Listens to the next answer of the request; failAloud: a failure is "fail".
    void expect(void (OAuthTwitter::*onAnswer)(const QString&), bool failAloud);
    void requestToken();
    void onRequestTokenHanler(const QString& body);
    void callBrowser(const QString& address);
    void requestAccessToken();
    void onRequestAccessTokenHanler(const QString& body);
    void getUserInfo();
    void onSuccessHandler(const QString& body);
    void send(const QString& address, const QString& token, const QString& verifier);

    QString _consumerKey;
    QString _secretConsumerKey;
    QString _redirect;
    QString _apiServer;
    QString _apiVersion;
    QString _authToken;
    QString _authTokenSecret;
    QString _authVerifier;
    QString _userId;
    QString _userName;
    OAuthRequest* _request;
};
