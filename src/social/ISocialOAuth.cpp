/*
 * Carries one sign-in attempt from its first page to its outcome. Page events of the web view run
 * through onPage() into the provider's parseLocationData(), load errors go straight to
 * dispatchFail(), and makeRequest() hands out requests that are abandoned when the attempt ends.
 * The paths share _finished: once it is set, later pages, load errors and outcomes are dropped.
 * closeWeb() drops the listeners and the wrapper together, so a web view that was let go of has no
 * way back in.
 */
#include "social/ISocialOAuth.h"

#include "app/log/Console.h"
#include "html/interfaces/IHTMLWrapper.h"
#include "platform/web/WebView.h"
#include "utils/url/URLUtils.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <array>

namespace {

// Events reach their listener directly, at the target.
constexpr int AT_TARGET = 2;

const QString UNKNOWN_APP_ID = QStringLiteral("Unknown appID");
const QString WRONG_STATE = QStringLiteral("Wrong state in the answer");
constexpr int STATE_WORDS = 4; // 128 bits

} // namespace

ISocialOAuth::ISocialOAuth(const QString& platform, QObject* parent)
    : QObject(parent), _platform(platform), _state(newState())
{
}

QString ISocialOAuth::newState()
{
    // Four words are 16 bytes; base64 makes 24 characters of them, two of which are padding, so 22
    // remain.
    std::array<quint32, STATE_WORDS> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// On false the attempt is already over, so the caller must stop there. An answer without a state
// reads as an empty string and is refused too, since _state is never empty.
bool ISocialOAuth::acceptState(const QString& location)
{
    if (URLUtils::answerVariables(location).value(QStringLiteral("state")).toString() == _state)
        return true;
    dispatchFail(WRONG_STATE);
    return false;
}

ISocialOAuth::~ISocialOAuth()
{
    unsubscribe();
    abandonRequests();
}

bool ISocialOAuth::checkAppId(const QString& appId)
{
    // Spaces don't count: "  " and " 0 " are refused like "" and "0".
    if (!appId.trimmed().isEmpty() && appId.trimmed() != QLatin1String("0"))
        return true;
    dispatchFail(UNKNOWN_APP_ID, QJsonObject{{QStringLiteral("error"), UNKNOWN_APP_ID}});
    return false;
}

void ISocialOAuth::keep(IHTMLWrapper* wrapper)
{
    if (!wrapper || _finished)
        return;
    wrapper->setIsClosed(false);
    _wrapper = wrapper;
}

void ISocialOAuth::attach(IHTMLWrapper* wrapper, PageEvent pageEvent)
{
    if (!wrapper || _finished)
        return;
    // Attaching again must not leave the earlier connections in place, or each page would be
    // examined twice.
    unsubscribe();
    keep(wrapper);
    if (WebView* view = wrapper->webView()) {
        _listeners << connect(view, &WebView::error, this, &ISocialOAuth::onLoadError);
        // complete() carries no address, so it is read from the view, which may be gone by then;
        // locationChange() brings its own and comes before the page has loaded.
        if (pageEvent == PageEvent::PageLoaded)
            _listeners << connect(view, &WebView::complete, this, [this] {
                if (_wrapper && _wrapper->webView())
                    onPage(_wrapper->webView()->location());
            });
        else
            _listeners << connect(view, &WebView::locationChange, this, &ISocialOAuth::onPage);
    }
    _listeners << connect(wrapper->htmlwrapper(), &IHTMLWrapper::closing, this,
                          [this] { closeWeb(true); });
}

void ISocialOAuth::startFrame(IHTMLWrapper* wrapper, PageEvent pageEvent, const QString& firstPage)
{
    // The listeners are in place before the page is opened, so none of its events is missed.
    attach(wrapper, pageEvent);
    if (_wrapper)
        _wrapper->open(firstPage);
}

void ISocialOAuth::onPage(const QString& location)
{
    if (!_wrapper || _finished)
        return;
    // Focus comes first, because parseLocationData() may end in closeWeb(), which clears _wrapper.
    _wrapper->setFocus();
    parseLocationData(location);
}

void ISocialOAuth::onLoadError(int errorID, const QString& text)
{
    if (_finished)
        return;
    const QString all = QStringLiteral("Page load error %1: %2").arg(errorID).arg(text);
    dispatchFail(text, QJsonObject{{QStringLiteral("errorID"), errorID},
                                   {QStringLiteral("eventPhase"), AT_TARGET},
                                   {QStringLiteral("text"), text},
                                   {QStringLiteral("type"), QStringLiteral("error")},
                                   {QStringLiteral("all"), all}});
}

// Lets go of the web view without ending the attempt: _finished stays as it is, and requests under
// way go on and can still bring an outcome.
void ISocialOAuth::closeWeb(bool byUser)
{
    // Must precede close(), so that a closing signal it raises isn't taken for the user's.
    unsubscribe();
    if (!byUser && _wrapper)
        _wrapper->close();
    _wrapper = nullptr;
}

void ISocialOAuth::unsubscribe()
{
    for (const QMetaObject::Connection& c : std::as_const(_listeners))
        disconnect(c);
    _listeners.clear();
}

void ISocialOAuth::conceal(const QString& credential)
{
    Console::conceal(credential);
}

OAuthRequest* ISocialOAuth::makeRequest()
{
    auto* request = new OAuthRequest(this);
    // The list holds guarded pointers: a request deleted elsewhere turns null and is skipped.
    _requests.append(request);
    return request;
}

void ISocialOAuth::abandonRequests()
{
    for (const QPointer<OAuthRequest>& r : std::as_const(_requests)) {
        if (r) {
            // Disconnected before it is cancelled, so nothing more from it gets here. The object
            // stays alive as a child, since this may run inside one of its own signals.
            r->disconnect(this);
            r->cancel();
        }
    }
}

bool ISocialOAuth::isRunning() const
{
    if (_wrapper)
        return true;
    for (const QPointer<OAuthRequest>& r : _requests)
        if (r && r->isBusy())
            return true;
    return false;
}

void ISocialOAuth::dispatchSuccess(const QJsonObject& record, const QString& accessToken)
{
    if (_finished)
        return;
    // Set before the signal goes out, so a listener that calls back in cannot cause a second
    // outcome. The web view is not closed here; that stays with the provider's closeWeb().
    _finished = true;
    abandonRequests();
    Console::msg(vessaraNet(), _platform + QStringLiteral(": the network has identified the user"));
    OAuthEvents event(OAuthEvents::SUCCESS, _platform, record);
    event.accessToken = accessToken;
    Q_EMIT success(event);
}

void ISocialOAuth::dispatchFail(const QString& reason, std::optional<QJsonObject> json)
{
    if (_finished)
        return;
    _finished = true;
    // The attempt is over: no page of it stays open, no answer of it is awaited.
    if (_wrapper)
        closeWeb();
    abandonRequests();
    const QString description = _platform + QStringLiteral(" : ") + reason;
    Console::msg(vessaraNet(), description);
    Q_EMIT fail(OAuthEvents(OAuthEvents::FAIL, description, std::move(json)));
}

QJsonObject ISocialOAuth::failureRecord(const OAuthRequest::Failure& failure)
{
    // An HTTP 404 gives "Request failed (httpStatus): HTTP status 404". The status number and the
    // body are not passed on as fields.
    const QString all =
        QStringLiteral("Request failed (%1): %2").arg(failure.type, failure.description);
    return {{QStringLiteral("eventPhase"), AT_TARGET},
            {QStringLiteral("type"), failure.type},
            {QStringLiteral("all"), all}};
}

std::optional<QJsonObject> ISocialOAuth::bodyObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Valid JSON is not enough: an array such as [1] is refused as well, and an empty body fails
    // to parse.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

void ISocialOAuth::failUnreadable(const QString& body)
{
    dispatchFail(QStringLiteral("Unreadable answer"), QJsonObject{{QStringLiteral("data"), body}});
}

void ISocialOAuth::answerWithRecord(const QString& body, const QString& idKey,
                                    const QString& messageKey, const QString& accessToken)
{
    // idKey is looked for first, so a record holding both it and "error" is a success. With
    // neither, nothing is dispatched and the attempt stays open.
    const auto answer = bodyObject(body.toUtf8());
    if (!answer) {
        failUnreadable(body);
    } else if (answer->contains(idKey)) {
        dispatchSuccess(*answer, accessToken);
    } else if (answer->contains(QStringLiteral("error"))) {
        const QJsonObject error = answer->value(QStringLiteral("error")).toObject();
        dispatchFail(error.value(messageKey).toString(), error);
    }
}

void ISocialOAuth::destroy()
{
    // Set first, so nothing that closing the web view sets off can still report an outcome.
    _finished = true;
    unsubscribe();
    if (_wrapper)
        _wrapper->close();
    _wrapper = nullptr;
    abandonRequests();
}
