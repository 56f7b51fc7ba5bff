#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

class PondModel;
class PondRequest;
class QHttpServerRequest;
class QHttpServerResponder;

// The service's HTTP API under /service/..., plus the pictures under /web/.
// Checks what every call must carry (the sign-in signatures, the token after
// sign-in, the shape of each parameter) and hands the rest to the model.
// Every answer is a JSON object with "result"; refusals come with status 200
// and a "message", as the client reads them. Runs on the model's thread.
class PondHttpApi : public QObject
{
    Q_OBJECT
public:
    PondHttpApi(PondModel* model, const QString& secret, QObject* parent = nullptr);

    // Whether the social network named provider issued token to the user with
    // that identifier; a social sign-in is refused unless it did.
    using SocialCheck = std::function<bool(const QString& provider, const QString& identifier,
                                           const QString& token)>;
    void setSocialCheck(SocialCheck check) { _socialCheck = std::move(check); }

    // Whether the path is one of ours.
    static bool serves(const QString& path);
    void handle(const QHttpServerRequest& request, QHttpServerResponder& responder);

private:
    using Handler = std::function<QJsonObject(const PondRequest&, const QString& login)>;

    void addRoutes();
    QJsonObject signIn(const PondRequest& request);
    QJsonObject socialSignIn(const PondRequest& request);
    QJsonObject registerUser(const PondRequest& request);
    QJsonObject buy(const PondRequest& request, const QString& login, bool prolong);
    QJsonObject chat(const PondRequest& request, const QString& login);
    QJsonObject operatorLog(const PondRequest& request, const QString& login);
    bool signatureMatches(const QString& signedText, const QString& sig) const;

    PondModel* _model;
    QString _secret;
    std::map<QString, Handler> _open;   // no token needed
    std::map<QString, Handler> _signed; // the token names the user
    SocialCheck _socialCheck;
};
