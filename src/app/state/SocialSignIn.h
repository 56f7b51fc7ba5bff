#pragma once

#include "app/proxy/ProxyLayer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class DisplayObject;
#include "html/HTMLWrapper.h"
class OAuthProxy;
class ProxyController;

// The social sign-in behind the social buttons, one for the run, living as
// long as the screen it was made for: the web view wrapper (made on the first
// tap, inset by webPos from the screen's edges), the OAuthProxy, and the
// request that hands the network's answer on to the service. The sign-in
// screen shown (login or registration) attaches its answer handler; a service
// answer that comes while no sign-in screen is attached is dropped.
class SocialSignIn : public QObject
{
    Q_OBJECT
public:
    // Margin, in design units, between the screen's edges and the web view.
    static constexpr int webPos = 80;

    // Made on first need, over the display the social buttons are on.
    static SocialSignIn* instance(DisplayObject* display);
    static SocialSignIn* existing() { return _instance; }

    // A tap on a social button; an empty name is the button without a network,
    // which only prepares the web view.
    void press(const QString& providerName);
    // The handler of the service's answer; it replaces the one before and is
    // dropped when `screen` goes.
    void attach(QObject* screen, std::function<void(const QString& body)> onAnswer);
    // The screen is left: its handler is dropped, if it is still the one.
    void detach(QObject* screen);
    // The user is signed in: an attempt still under way (the user signed in
    // another way) stops, and the web view is released with its browser.
    void finish();

    HTMLWrapper* htmlWrapper() const { return _htmlWrapper; }
    OAuthProxy* oAuthApi() const { return _oAuthApi; }

private:
    explicit SocialSignIn(DisplayObject* display);
    void onLoginSuccess(const ProxyLayer::Params& variables);
    void onAnswer(const QString& body);

    static inline QPointer<SocialSignIn> _instance;

    QPointer<DisplayObject> _display;
    QPointer<HTMLWrapper> _htmlWrapper;
    OAuthProxy* _oAuthApi;
    ProxyController* _loginController;
    QPointer<QObject> _screen;
    std::function<void(const QString&)> _screenAnswer;
};
