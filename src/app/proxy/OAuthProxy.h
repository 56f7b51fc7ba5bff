#pragma once

#include "app/proxy/ProxyLayer.h"
#include "social/SocialConfig.h"

#include <QPointer>
#include <QString>

#include <functional>

class IHTMLWrapper;
class OAuthEvents;
class SocialAuth;

// The sign-in screens' entry to the social networks. The first initSocial()
// of the run builds the machinery (the ids and keys from the settings, one
// dispatcher over the given web view), which then serves every later call of
// any OAuthProxy. When a network has identified the user, the proxy whose
// loginSocialButton() started the attempt gets the form variables of the
// service's social sign-in request; a failed attempt reaches no one.
class OAuthProxy : public ProxyLayer
{
    Q_OBJECT
public:
    using SocialSuccess = std::function<void(const Params& variables)>;

    // fail is the request layer's; the social flow never calls it.
    OAuthProxy(SocialSuccess success, Fail fail, QObject* parent = nullptr);
    ~OAuthProxy() override;

    void initSocial(IHTMLWrapper* wrapper);
    void loginSocialButton(const QString& providerName);

    // The provider name of this proxy's latest attempt.
    QString currentPlatform;

    // The machinery of the run; built again only once its web view is gone.
    static inline bool socialInit = false;
    static inline SocialConfig socialConfig;
    static SocialAuth* socialAuth() { return _socialAuth; }
    // The ids and keys of the deployment's settings.
    static SocialConfig configFromSettings();

    // `name` and `identifier` (for the networks whose record the service
    // knows), `provider`, and the network's token as `access_token`, which the
    // service may check with the network; only the first three are signed.
    static Params formVariables(const QString& platform, const OAuthEvents& event);

private:
    void onSocialSuccess(const OAuthEvents& event);

    static inline QPointer<SocialAuth> _socialAuth;
    static inline QPointer<OAuthProxy> _attemptOwner;
    SocialSuccess _socialSuccess;
};
