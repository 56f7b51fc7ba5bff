/*
 * Carries a social sign-in from a button press to the form variables of the service's request. The
 * network machinery is static and shared between proxies, while the callback and the chosen
 * platform belong to each object. initSocial() has to come before loginSocialButton(), which
 * records the proxy and starts the attempt; the success signal then finds that proxy through the
 * shared pointer.
 */
#include "app/proxy/OAuthProxy.h"

#include "app/log/Console.h"
#include "config/AppConfig.h"
#include "html/interfaces/IHTMLWrapper.h"
#include "social/SocialAuth.h"
#include "social/events/OAuthEvents.h"

#include <QJsonValue>

namespace {

// A number and a string come out alike, so 12345 and "12345" give the same identifier; a missing
// member gives an empty string.
QString text(const QJsonValue& value)
{
    return value.isString() ? value.toString() : value.toVariant().toString();
}

} // namespace

OAuthProxy::OAuthProxy(SocialSuccess success, Fail fail, QObject* parent)
    : ProxyLayer(nullptr, std::move(fail), parent), _socialSuccess(std::move(success))
{
}

OAuthProxy::~OAuthProxy() = default;

void OAuthProxy::initSocial(IHTMLWrapper* wrapper)
{
    // The flag alone is not enough: the guarded pointer turns null when the web view deletes its
    // child, and the next call builds a new one.
    if (socialInit && _socialAuth)
        return;
    if (!wrapper)
        return;
    socialConfig = configFromSettings();
    // Lives as long as the web view it runs in.
    _socialAuth = new SocialAuth(wrapper, socialConfig, wrapper);
    // The context is the shared object, not the calling proxy, so the connection outlives that
    // proxy. A success whose owner has been deleted is dropped.
    connect(_socialAuth, &SocialAuth::success, _socialAuth, [](const OAuthEvents& event) {
        if (_attemptOwner)
            _attemptOwner->onSocialSuccess(event);
    });
    // A failed attempt leaves the screen as it was, for another try.
    connect(_socialAuth, &SocialAuth::fail, _socialAuth, [](const OAuthEvents& event) {
        Console::msg(vessaraNet(), QStringLiteral("OAuthProxy: ") + event.description());
    });
    socialInit = true;
}

SocialConfig OAuthProxy::configFromSettings()
{
    SocialConfig config;
    config.vkAppID = AppConfig::vkAppID;
    config.okAppID = AppConfig::okAppID;
    config.okSecretID = AppConfig::okSecretID;
    config.okAppKEY = AppConfig::okAppKEY;
    config.mailruAppID = AppConfig::mailruAppID;
    config.mailruSecretID = AppConfig::mailruSecretID;
    config.twitterAppID = AppConfig::twitterAppID;
    config.twitterSecretID = AppConfig::twitterSecretID;
    config.googleAppID = AppConfig::googleAppID;
    return config;
}

void OAuthProxy::loginSocialButton(const QString& providerName)
{
    currentPlatform = providerName;
    // Set before authorize(), so that a success reported within that call already finds its owner.
    _attemptOwner = this;
    if (_socialAuth)
        _socialAuth->authorize(providerName);
}

OAuthProxy::Params OAuthProxy::formVariables(const QString& platform, const OAuthEvents& event)
{
    const QJsonObject record = event.json().value_or(QJsonObject());
    Params variables;
    if (platform == SocialAuth::VK) {
        variables.insert(QStringLiteral("name"),
                         text(record.value(QStringLiteral("first_name"))) + QLatin1Char(' ') +
                             text(record.value(QStringLiteral("last_name"))));
        variables.insert(QStringLiteral("identifier"), text(record.value(QStringLiteral("uid"))));
    } else if (platform == SocialAuth::OK) {
        variables.insert(QStringLiteral("name"), text(record.value(QStringLiteral("name"))));
        variables.insert(QStringLiteral("identifier"), text(record.value(QStringLiteral("uid"))));
    }
    // Other platforms get no name or identifier, just the provider and, if there is one, the
    // token.
    variables.insert(QStringLiteral("provider"), platform);
    if (!event.accessToken.isEmpty())
        variables.insert(QStringLiteral("access_token"), event.accessToken);
    return variables;
}

void OAuthProxy::onSocialSuccess(const OAuthEvents& event)
{
    if (_socialSuccess)
        _socialSuccess(formVariables(currentPlatform, event));
}
