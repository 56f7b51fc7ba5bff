/*
 * Turns a network's name into a running sign-in. authorize() has makeProvider() build the provider
 * from the record of ids and the server addresses, takes down the one before, wires the new one's
 * results to this object's own signals and then starts it on the web view. stop() ends an attempt
 * and keeps the rest, while destroy() also drops the web view, after which authorize() does
 * nothing. isConfigured() judges the record it is given; authorize() does not consult it.
 */
#include "social/SocialAuth.h"

#include "config/AppConfig.h"
#include "html/interfaces/IHTMLWrapper.h"
#include "platform/display/ScreenParts.h"
#include "social/ISocialOAuth.h"
#include "social/google/OAuthGoogle.h"
#include "social/mailru/OAuthMailRu.h"
#include "social/ok/OAuthOK.h"
#include "social/twitter/OAuthTwitter.h"
#include "social/vk/OAuthVK.h"

namespace {

// A server named by the settings, else the network's own; no trailing slash,
// so that the providers' paths can follow.
QString server(QString setting, const QString& own)
{
    setting = setting.trimmed();
    while (setting.endsWith(QLatin1Char('/')))
        setting.chop(1);
    return setting.isEmpty() ? own : setting;
}

bool isSet(const QString& value)
{
    return !value.trimmed().isEmpty();
}

} // namespace

bool SocialAuth::isConfigured(const QString& name, const SocialConfig& config)
{
    // Trimmed before the comparison, so " 0 " also counts as no application.
    if (name == VK)
        return isSet(config.vkAppID) && config.vkAppID.trimmed() != QLatin1String("0");
    if (name == OK)
        return isSet(config.okAppID) && isSet(config.okSecretID) && isSet(config.okAppKEY);
    if (name == GOOGLE)
        return isSet(config.googleAppID) && config.googleAppID.trimmed() != QLatin1String("0");
    if (name == MAILRU)
        return isSet(config.mailruAppID) && config.mailruAppID.trimmed() != QLatin1String("0") &&
               isSet(config.mailruSecretID);
    if (name == TWITTER)
        return isSet(config.twitterAppID) && isSet(config.twitterSecretID);
    return false;
}

SocialAuth::SocialAuth(IHTMLWrapper* wrapper, const SocialConfig& config, QObject* parent)
    : QObject(parent), _wrapper(wrapper), _config(config)
{
}

SocialAuth::~SocialAuth()
{
    stop();
}

// The caller gets a new object each time, with this one as its QObject parent, or null for an
// unknown name.
ISocialOAuth* SocialAuth::makeProvider(const QString& name)
{
    const QString vkOAuth = server(AppConfig::VK_OAUTH_SERVER, OAuthVK::OAUTH_SERVER);
    // The redirect is VK's blank page for every network, so naming another VK OAuth server in the
    // settings moves it for all of them.
    const QString redirect = OAuthVK::blankPage(vkOAuth);
    if (name == VK)
        return new OAuthVK(_config.vkAppID, redirect, OAuthVK::authorizePage(vkOAuth),
                           server(AppConfig::VK_API_SERVER, OAuthVK::API_SERVER), this);
    if (name == OK)
        return new OAuthOK(
            _config.okAppID, _config.okSecretID, _config.okAppKEY, redirect,
            OAuthOK::authorizePage(server(AppConfig::OK_OAUTH_SERVER, OAuthOK::OAUTH_SERVER)),
            server(AppConfig::OK_API_SERVER, OAuthOK::API_SERVER), this);
    if (name == GOOGLE)
        return new OAuthGoogle(
            _config.googleAppID, redirect,
            OAuthGoogle::authorizePage(
                server(AppConfig::GOOGLE_OAUTH_SERVER, OAuthGoogle::OAUTH_SERVER)),
            OAuthGoogle::apiBase(server(AppConfig::GOOGLE_API_SERVER, OAuthGoogle::API_SERVER)),
            this);
    if (name == MAILRU)
        return new OAuthMailRu(
            _config.mailruAppID, _config.mailruSecretID, redirect,
            OAuthMailRu::authorizePage(
                server(AppConfig::MAILRU_OAUTH_SERVER, OAuthMailRu::OAUTH_SERVER)),
            OAuthMailRu::apiAddress(server(AppConfig::MAILRU_API_SERVER, OAuthMailRu::API_SERVER)),
            this);
    if (name == TWITTER)
        return new OAuthTwitter(_config.twitterAppID, _config.twitterSecretID, redirect,
                                server(AppConfig::TWITTER_API_SERVER, OAuthTwitter::API_SERVER),
                                QStringLiteral("1.1"), this);
    return nullptr;
}

void SocialAuth::authorize(const QString& providerName)
{
    if (!_wrapper)
        return;
    // Built before the old provider is stopped, so an unknown name leaves the attempt under way
    // untouched.
    ISocialOAuth* provider = makeProvider(providerName);
    if (!provider)
        return;
    stop();
    _provider = provider;
    // Connected before the start, so that a result reported from within provider->authorize() is
    // not lost.
    connect(provider, &ISocialOAuth::success, this,
            [this](const OAuthEvents& e) { Q_EMIT success(e.clone()); });
    connect(provider, &ISocialOAuth::fail, this,
            [this](const OAuthEvents& e) { Q_EMIT fail(e.clone()); });
    provider->authorize(_wrapper);
}

void SocialAuth::stop()
{
    // Its own handler may be what led here: takeDown() deletes it later.
    takeDown(_provider);
}

void SocialAuth::destroy()
{
    stop();
    _wrapper = nullptr;
    _config = SocialConfig();
}
