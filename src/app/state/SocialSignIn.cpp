/*
 * Carries a social sign-in from the button to the screen that is shown. press() prepares the web
 * view and starts the network's login; its success passes through onLoginSuccess() to the service,
 * whose answer reaches the attached screen through onAnswer(). Failures on either leg are only
 * logged, so the screen's handler hears of answers alone. finish() releases the web view, and the
 * next press() makes it again.
 */
#include "app/state/SocialSignIn.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/log/Console.h"
#include "app/proxy/OAuthProxy.h"
#include "app/proxy/ProxyController.h"
#include "app/view/dialog/Alert.h"
#include "config/AppConfig.h"
#include "html/HTMLWrapper.h"
#include "platform/display/ScreenParts.h"
#include "platform/display/Stage.h"
#include "platform/web/WebView.h"
#include "social/SocialAuth.h"

#include <QRegularExpression>

namespace {

// The networks' pages in the client's language, then English, which every
// network speaks.
QString acceptLanguage(const QString& lang)
{
    static const QRegularExpression code(QStringLiteral("^[a-z]{2,3}$"));
    // The service's code for Ukrainian is "ua"; the web's is "uk".
    const QString tag = lang == QLatin1String("ua") ? QStringLiteral("uk") : lang.toLower();
    // "de" gives "de,en" and "ua" gives "uk,en". An empty or longer code such as "de-at" falls
    // back to "en", and "en" itself is not listed twice.
    if (!code.match(tag).hasMatch() || tag == QLatin1String("en"))
        return QStringLiteral("en");
    return tag + QStringLiteral(",en");
}

} // namespace

SocialSignIn* SocialSignIn::instance(DisplayObject* display)
{
    // The object is a child of the display it was made for, so it goes with that display and
    // _instance turns null; the next call then makes another. While one exists, the argument is
    // ignored.
    if (!_instance && display)
        _instance = new SocialSignIn(display);
    return _instance;
}

SocialSignIn::SocialSignIn(DisplayObject* display)
    : QObject(display), _display(display),
      _oAuthApi(new OAuthProxy(
          [this](const ProxyLayer::Params& v) { onLoginSuccess(v); },
          [](const QString& e) { Console::msg(vessaraNet(), QStringLiteral("OAuthProxy: ") + e); },
          this)),
      _loginController(new ProxyController([this](const QString& body) { onAnswer(body); },
                                           [](const QString& e) {
                                               Console::msg(vessaraNet(),
                                                            QStringLiteral("SocialSignIn: ") + e);
                                           },
                                           this))
{
}

void SocialSignIn::press(const QString& providerName)
{
    Stage* stage = _display ? _display->stage() : nullptr;
    if (!stage)
        return;
    if (!_htmlWrapper) {
        // At a scale of 1.5 the margin is 120, so a screen 1000 wide leaves 760 for the web view.
        const int margin = int(webPos * AppConfig::scaleFactor);
        const QRect area(margin, margin, int(AppConfig::appWidth) - 2 * margin,
                         int(AppConfig::appHeight) - 2 * margin);
        _htmlWrapper =
            new HTMLWrapper(stage, area, AppConfig::scaleFactor, {}, HTMLWrapper::MOBILE, this);
    }
    // Done at each press, before the empty name returns, because the wrapper may be a new one
    // since finish().
    _oAuthApi->initSocial(_htmlWrapper);
    if (providerName.isEmpty())
        return;
    // Without a browser the login could show no page, so the user is told and no attempt starts.
    if (!_htmlWrapper->webView() || !_htmlWrapper->webView()->hasBrowser()) {
        Alert::show(LangObj::get(QStringLiteral("and_social_unavailable")), _display,
                    DialogStyle::FONT);
        return;
    }
    _htmlWrapper->webView()->setLanguage(acceptLanguage(AppConfig::lang));
    _htmlWrapper->webView()->setTitle(providerName);
    _oAuthApi->loginSocialButton(providerName);
}

void SocialSignIn::attach(QObject* screen, std::function<void(const QString& body)> onAnswer)
{
    _screen = screen;
    _screenAnswer = std::move(onAnswer);
}

void SocialSignIn::detach(QObject* screen)
{
    // If the next screen has attached before the old one detaches, the handler is no longer the
    // old screen's to drop.
    if (_screen != screen)
        return;
    _screen = nullptr;
    _screenAnswer = nullptr;
}

void SocialSignIn::finish()
{
    if (SocialAuth* auth = OAuthProxy::socialAuth())
        auth->stop();
    // Nothing after sign-in needs it, and its page process holds memory the
    // video wants. Should a sign-in screen come again, it is made anew.
    takeDown(_htmlWrapper);
}

void SocialSignIn::onLoginSuccess(const ProxyLayer::Params& variables)
{
    _loginController->authSocial(variables);
}

void SocialSignIn::onAnswer(const QString& body)
{
    // _screen turns null when the screen is deleted, which keeps a handler that captured it from
    // being called afterwards.
    if (_screen && _screenAnswer)
        _screenAnswer(body);
}
