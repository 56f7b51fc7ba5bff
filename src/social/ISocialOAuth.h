#pragma once

#include "social/OAuthRequest.h"
#include "social/events/OAuthEvents.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "html/interfaces/IHTMLWrapper.h"

// A social network's sign-in: it runs the network's pages in the web view,
// obtains a token, reads the user's record from the network's API and ends
// with exactly one "success" or one "fail" on target(), or with no event at
// all when the user closes the web view or the network answers in a way that
// matches nothing. Every "fail" ends the attempt: the web view is closed and
// nothing is left running. After destroy() nothing more is reported.
//
// The steps all providers share live here. A provider subscribes to the web
// view's page-loaded event (or location-changed), to its load errors and to
// the wrapper's "closing"; gives the view focus on every page event and
// examines the location in parseLocationData(); and calls closeWeb() as soon
// as the pages have given it what it needs, right after starting its first
// API request.
//
// Only the network answers: a location is read as the network's answer only
// when it is the redirect page the provider named (scheme, host, port and
// path); any other page the web view comes to is an ordinary page. An OAuth
// 2.0 provider sends a fresh random `state` with its authorize page and takes
// an answer only with that same `state` back; any other ends the attempt with
// "fail" before anything is asked of the network or the service.
class ISocialOAuth : public QObject
{
    Q_OBJECT
public:
    ~ISocialOAuth() override;

    virtual void authorize(IHTMLWrapper* wrapper) = 0;
    // The source of the provider's events.
    QObject* target() { return this; }
    // Removes the listeners, closes the web view if still held and abandons
    // the requests under way; safe twice.
    virtual void destroy();

    const QString& platform() const { return _platform; }
    // Whether the provider still holds the web view or waits for a network.
    bool isRunning() const;

Q_SIGNALS:
    void success(const OAuthEvents& event);
    void fail(const OAuthEvents& event);

protected:
    enum class PageEvent
    {
        PageLoaded,
        LocationChanged,
    };

    ISocialOAuth(const QString& platform, QObject* parent);

    // Fails at once, leaving the wrapper alone, for a missing, empty or "0" id.
    bool checkAppId(const QString& appId);
    // Keeps the wrapper and lets it show again, before any page is asked for.
    void keep(IHTMLWrapper* wrapper);
    // keep() and subscribing to the wrapper and its web view.
    void attach(IHTMLWrapper* wrapper, PageEvent pageEvent);
    // attach() and then the first page.
    void startFrame(IHTMLWrapper* wrapper, PageEvent pageEvent, const QString& firstPage);
    virtual void parseLocationData(const QString& location) = 0;
    // byUser: the user pressed the close button, and the wrapper closes itself.
    void closeWeb(bool byUser = false);
    IHTMLWrapper* wrapper() const { return _wrapper; }

    // A request object that destroy() and the end of the attempt abandon.
    OAuthRequest* makeRequest();

    void dispatchSuccess(const QJsonObject& record, const QString& accessToken);
    void dispatchFail(const QString& reason, std::optional<QJsonObject> json = std::nullopt);
    // `eventPhase`, `type` and `all` of a failed request.
    static QJsonObject failureRecord(const OAuthRequest::Failure& failure);
    // The request's body as a JSON object, when it is one.
    static std::optional<QJsonObject> bodyObject(const QByteArray& body);
    // "fail" for an answer that cannot be read, with the answer as `data`.
    void failUnreadable(const QString& body);
    // A user answer: "success" when it holds idKey; "fail" with the message
    // under messageKey of its "error" record when it holds one; else nothing.
    void answerWithRecord(const QString& body, const QString& idKey, const QString& messageKey,
                          const QString& accessToken);

    bool isFinished() const { return _finished; }

    // This attempt's `state`: 128 random bits, URL-safe (RFC 4648 base64url,
    // no padding), made with the provider.
    const QString& state() const { return _state; }
    // Whether the answer at location carries this attempt's `state`, in its
    // fragment or its query; if not, the attempt ends with "fail".
    bool acceptState(const QString& location);
    // A new `state`, from the system's source of randomness.
    static QString newState();

    // A credential a network handed over (a code, a token, a token's secret,
    // a verifier): kept out of every log line from now on.
    static void conceal(const QString& credential);

private:
    void onPage(const QString& location);
    void onLoadError(int errorID, const QString& text);
    void unsubscribe();
    void abandonRequests();

    QString _platform;
    QString _state;
    QPointer<IHTMLWrapper> _wrapper;
    QList<QMetaObject::Connection> _listeners;
    QList<QPointer<OAuthRequest>> _requests;
    bool _finished = false;
};
