#pragma once

#include "social/SocialConfig.h"
#include "social/events/OAuthEvents.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include "html/interfaces/IHTMLWrapper.h"
#include "social/ISocialOAuth.h"

// Makes and runs the provider for a provider name, over one web view and one
// record of ids and keys, and passes a copy of each "success" and "fail" of
// the provider on as its own. It holds only the newest provider: a new
// authorize() stops the one before, which then reports nothing more.
//
// The networks' addresses are the providers' own unless the deployment's
// settings name other servers.
class SocialAuth : public QObject
{
    Q_OBJECT
public:
    static inline const QString VK = QStringLiteral("Vkontakte");
    static inline const QString OK = QStringLiteral("Odnoklassniki");
    static inline const QString MAILRU = QStringLiteral("Mailru");
    static inline const QString TWITTER = QStringLiteral("Twitter");
    static inline const QString GOOGLE = QStringLiteral("Google");

    SocialAuth(IHTMLWrapper* wrapper, const SocialConfig& config, QObject* parent = nullptr);
    ~SocialAuth() override;

    // A name the dispatcher does not know does nothing.
    void authorize(const QString& providerName);
    // Stops the provider under way, if any; the dispatcher stays usable.
    void stop();
    // Stops the provider and forgets the web view and the record.
    void destroy();

    ISocialOAuth* currentProvider() const { return _provider; }

    // Whether the record holds what the network needs for a sign-in: its
    // application's id (not "0") and the keys it signs with. False for a name
    // the dispatcher does not know.
    static bool isConfigured(const QString& providerName, const SocialConfig& config);

Q_SIGNALS:
    void success(const OAuthEvents& event);
    void fail(const OAuthEvents& event);

private:
    ISocialOAuth* makeProvider(const QString& providerName);

    QPointer<IHTMLWrapper> _wrapper;
    SocialConfig _config;
    QPointer<ISocialOAuth> _provider;
};
