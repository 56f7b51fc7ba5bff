/*
 * Answers the operator's HTTP calls by passing them to the model, the rod server, the scenes and
 * the push publisher, and sends back what they return as compact JSON. handle() is the way in: it
 * turns away foreign sites, then callers that allows() rejects, then malformed values, and gives
 * the rest to dispatch(). dispatch() looks among the calls registered through addCall() before its
 * own paths. Whether an answer holds the key "result" decides its HTTP status, so a handler that
 * leaves the key out has its answer sent as a 404.
 */
#include "AdminApi.h"

#include "PondModel.h"
#include "PondRequest.h"
#include "PondTexts.h"
#include "PusherPublisher.h"
#include "RodScenes.h"
#include "RodServer.h"
#include "operator/CrossSiteGuard.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

using Status = QHttpServerResponder::StatusCode;

// Being this small, the limit lets the handlers cast a parsed rod from qint64 to int without loss.
constexpr qint64 MAX_ROD = 999;
constexpr qint64 MAX_SECONDS = 7 * 24 * 3600;
constexpr qint64 DEFAULT_PERIOD_SECONDS = 30 * 60;
constexpr qint64 DEFAULT_CLOSED_SECONDS = 3600;
constexpr qint64 MAX_TIME = 32503680000; // year 3000
constexpr int MAX_MESSAGE_LENGTH = 1000;

QJsonObject fault(const QString& text)
{
    return {{QStringLiteral("result"), false}, {QStringLiteral("message"), text}};
}

void reply(QHttpServerResponder& responder, const QJsonObject& answer, Status status)
{
    responder.write(QJsonDocument(answer).toJson(QJsonDocument::Compact), "application/json",
                    status);
}

} // namespace

// Stores plain pointers and takes no ownership, so the four objects must outlive this one. The
// token is kept as UTF-8 bytes, ready to be compared with a header value.
AdminApi::AdminApi(PondModel* model, RodServer* rods, RodScenes* scenes, PusherPublisher* publisher,
                   const QString& token, QObject* parent)
    : QObject(parent), _model(model), _rods(rods), _scenes(scenes), _publisher(publisher),
      _token(token.toUtf8())
{
}

// The closing slash counts: "/admin" alone and "/administrator" do not match.
bool AdminApi::serves(const QString& path)
{
    return path.startsWith(QLatin1String("/admin/"));
}

// An empty configured token matches nothing, not even an empty given one. The length check also
// keeps given.at(i) in range in the loop below.
bool AdminApi::tokenMatches(const QByteArray& given) const
{
    if (_token.isEmpty() || given.size() != _token.size())
        return false;
    int difference = 0;
    // Collects differing bits instead of stopping at the first mismatch, so the time taken does
    // not tell how many leading bytes were right. 'a' (0x61) against 'b' (0x62) leaves 3, and no
    // later byte can clear it.
    for (qsizetype i = 0; i < _token.size(); ++i)
        difference |= _token.at(i) ^ given.at(i);
    return difference == 0;
}

// CameraFeed asks this too, so a change here also decides who may open a camera WebSocket.
bool AdminApi::allows(const QHostAddress& peer, const QByteArray& token) const
{
    return peer.isLoopback() && tokenMatches(token);
}

void AdminApi::handle(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    // Comes before the token is looked at, so a foreign call is refused even when it carries the
    // right one.
    if (CrossSiteGuard::isForeign(request)) {
        reply(responder, fault(QStringLiteral("calls from another site are refused")),
              Status::Forbidden);
        return;
    }
    const PondRequest params(request);
    QByteArray token = request.value("X-Admin-Token");
    if (token.isEmpty())
        token = params.text(QStringLiteral("token")).toUtf8();
    if (!allows(request.remoteAddress(), token)) {
        reply(responder, fault(QStringLiteral("admin token required")), Status::Forbidden);
        return;
    }
    if (!params.isWellFormed()) {
        reply(responder, fault(QStringLiteral("a value is too long")), Status::Ok);
        return;
    }
    // Paths are compared exactly from here on, so "/admin/state//" is first cut to "/admin/state".
    // A path given to addCall() must not end in a slash, or it is never found.
    QString path = params.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QJsonObject answer = dispatch(path, params);
    // The value of "result" plays no part: a fault from dispatch() holds false and still goes out
    // with status 200.
    reply(responder, answer,
          answer.contains(QStringLiteral("result")) ? Status::Ok : Status::NotFound);
}

QJsonObject AdminApi::dispatch(const QString& path, const PondRequest& r)
{
    // A call registered under a built-in path takes the place of the built-in one.
    if (auto call = _calls.find(path); call != _calls.end())
        return call->second(r);
    if (path == QLatin1String("/admin/service"))
        return setService(r);
    if (path == QLatin1String("/admin/period/start"))
        return startPeriod(r);
    if (path == QLatin1String("/admin/period/end")) {
        qint64 rod = 0;
        if (!r.integer(QStringLiteral("rod"), 1, MAX_ROD, &rod))
            return fault(QStringLiteral("rod must be a rod number"));
        return _model->endPeriod(int(rod), QStringLiteral("en"));
    }
    if (path == QLatin1String("/admin/operator"))
        return operatorMessage(r);
    if (path == QLatin1String("/admin/chat"))
        return chat(r);
    if (path == QLatin1String("/admin/balance")) {
        qint64 balance = 0;
        if (!r.integer(QStringLiteral("balance"), 0, 1000000000, &balance))
            return fault(QStringLiteral("balance must be a number from 0 to 1000000000"));
        return _model->setBalance(r.text(QStringLiteral("login")), balance);
    }
    if (path == QLatin1String("/admin/rod/drop")) {
        qint64 rod = 0;
        if (!r.integer(QStringLiteral("rod"), 1, MAX_ROD, &rod))
            return fault(QStringLiteral("rod must be a rod number"));
        const bool reset = r.text(QStringLiteral("how")) == QLatin1String("reset");
        return {{QStringLiteral("result"), true},
                {QStringLiteral("dropped"), _rods->dropConnections(int(rod), reset)}};
    }
    if (path == QLatin1String("/admin/rod/ended")) {
        // close=0: the connections of an ended period stay, their packets ignored.
        _rods->setCloseEnded(r.text(QStringLiteral("close")) != QLatin1String("0"));
        return {{QStringLiteral("result"), true}};
    }
    if (path == QLatin1String("/admin/rod_commands"))
        return _rods->report();
    if (path == QLatin1String("/admin/orders"))
        return orders(r);
    if (path == QLatin1String("/admin/baits"))
        return baits(r);
    if (path == QLatin1String("/admin/pushes"))
        return _publisher->report();
    if (path == QLatin1String("/admin/state"))
        return _model->state();
    if (path == QLatin1String("/admin/scene"))
        return _scenes->report();
    if (path == QLatin1String("/admin/catch")) {
        qint64 rod = 0;
        if (!r.integer(QStringLiteral("rod"), 1, MAX_ROD, &rod))
            return fault(QStringLiteral("rod must be a rod number"));
        return _scenes->forceCatch(int(rod));
    }
    if (path == QLatin1String("/admin/reset")) {
        // The pushes the reset itself causes stay listed, so a caller can see them land.
        _publisher->reset();
        _model->reset();
        _rods->reset();
        _scenes->reset();
        return {{QStringLiteral("result"), true}};
    }
    return {{QStringLiteral("message"), QStringLiteral("no such admin call")}};
}

// The time is checked before the model is touched, so a refused call leaves the service as it was.
// Open and broken are passed the current time, closed the time of opening.
QJsonObject AdminApi::setService(const PondRequest& r)
{
    const QString state = r.text(QStringLiteral("state"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (state == QLatin1String("open")) {
        _model->setService(PondModel::Service::Open, now);
    } else if (state == QLatin1String("broken")) {
        _model->setService(PondModel::Service::Broken, now);
    } else if (state == QLatin1String("closed")) {
        // start_time wins over opens_in, and with neither the opening is an hour away. With now =
        // 1000000, opens_in=600 gives 1000600 and no parameter gives 1003600.
        qint64 start = now + DEFAULT_CLOSED_SECONDS;
        qint64 in = 0;
        if (r.has(QStringLiteral("start_time"))) {
            if (!r.integer(QStringLiteral("start_time"), now + 1, MAX_TIME, &start))
                return fault(QStringLiteral("start_time must be a future Unix time"));
        } else if (r.has(QStringLiteral("opens_in"))) {
            if (!r.integer(QStringLiteral("opens_in"), 1, MAX_SECONDS, &in))
                return fault(QStringLiteral("opens_in must be 1 to 604800 seconds"));
            start = now + in;
        }
        _model->setService(PondModel::Service::Closed, start);
    } else {
        return fault(QStringLiteral("state must be open, closed or broken"));
    }
    return _model->serviceHours();
}

QJsonObject AdminApi::startPeriod(const PondRequest& r)
{
    qint64 rod = 0;
    qint64 seconds = DEFAULT_PERIOD_SECONDS;
    if (!r.integer(QStringLiteral("rod"), 1, MAX_ROD, &rod))
        return fault(QStringLiteral("rod must be a rod number"));
    // Left out, seconds stays at the default of 1800; present but out of range, it is refused
    // rather than replaced.
    if (r.has(QStringLiteral("seconds")) &&
        !r.integer(QStringLiteral("seconds"), 1, MAX_SECONDS, &seconds))
        return fault(QStringLiteral("seconds must be 1 to 604800"));
    return _model->startPeriod(int(rod), r.text(QStringLiteral("login")), seconds,
                               QStringLiteral("en"));
}

// Finds the ticket, builds one line of HTML, publishes it on the ticket's channel and emits
// operatorLine with the same line. Both happen after the last check, so a refused call sends
// nothing.
QJsonObject AdminApi::operatorMessage(const PondRequest& r)
{
    QString guid = r.text(QStringLiteral("guid"));
    if (guid.isEmpty() && r.has(QStringLiteral("rod"))) {
        qint64 rod = 0;
        if (!r.integer(QStringLiteral("rod"), 1, MAX_ROD, &rod))
            return fault(QStringLiteral("rod must be a rod number"));
        guid = _model->runningTicket(int(rod));
    }
    // The ticket looked up by rod passes through this check as well, so a rod for which
    // runningTicket() gives no such ticket ends in the same fault.
    static const QRegularExpression ticketPattern(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!ticketPattern.match(guid).hasMatch())
        return fault(QStringLiteral("guid must be a running period's ticket (or give rod)"));
    const QString text = r.text(QStringLiteral("msg")).trimmed();
    if (text.isEmpty() || text.size() > MAX_MESSAGE_LENGTH)
        return fault(QStringLiteral("msg must hold 1 to 1000 characters"));
    // The operator is named in the language of the angler's client, unless the
    // call asks for another.
    const QString lang =
        r.has(QStringLiteral("lang")) ? r.givenLang() : _model->anglerLanguage(guid);
    // The two-argument arg() fills both places in one pass, so a "%1" typed in the message stays
    // as text. The message is escaped before it goes in, because the <b> tags around the name must
    // survive.
    const QString line =
        QStringLiteral("<b>%1</b>: %2")
            .arg(PondTexts::message(QStringLiteral("operator"), lang), PondModel::escapeHtml(text));
    QJsonObject data{{QStringLiteral("msg"), line},
                     {QStringLiteral("ctime"), QDateTime::currentSecsSinceEpoch()}};
    if (r.has(QStringLiteral("ext_data")))
        data.insert(QStringLiteral("ext_data"), r.text(QStringLiteral("ext_data")));
    _publisher->publish(guid, QStringLiteral("msg"), data);
    emit operatorLine(guid, line);
    return {{QStringLiteral("result"), true},
            {QStringLiteral("channel"), guid},
            {QStringLiteral("msg"), line}};
}

QJsonObject AdminApi::chat(const PondRequest& r)
{
    const QString text = r.text(QStringLiteral("msg")).trimmed();
    if (text.isEmpty() || text.size() > MAX_MESSAGE_LENGTH)
        return fault(QStringLiteral("msg must hold 1 to 1000 characters"));
    // A blank nickname becomes the operator's name in the language of the call; a given one is cut
    // to 64 UTF-16 units.
    QString nickname = r.text(QStringLiteral("nickname")).trimmed();
    if (nickname.isEmpty())
        nickname = PondTexts::message(QStringLiteral("operator"), r.givenLang());
    return _model->chatAs(nickname.left(64), text,
                          r.text(QStringLiteral("markup")) == QLatin1String("1"));
}

QJsonObject AdminApi::orders(const PondRequest& r)
{
    PondModel::OrderFilter filter;
    filter.guid = r.text(QStringLiteral("guid"));
    filter.login = r.text(QStringLiteral("login"));
    filter.kind = r.text(QStringLiteral("kind"));
    if (r.has(QStringLiteral("rod"))) {
        qint64 rod = 0;
        if (!r.integer(QStringLiteral("rod"), 1, MAX_ROD, &rod))
            return fault(QStringLiteral("rod must be a rod number"));
        filter.rod = int(rod);
    }
    return {{QStringLiteral("result"), true}, {QStringLiteral("orders"), _model->orders(filter)}};
}

// Without on_sale this just reports. With it, the whole list is parsed before the model changes,
// so one bad id leaves the sale as it was: "3, 7,,9" gives 3, 7 and 9, while "3,x" and "0" are
// refused.
QJsonObject AdminApi::baits(const PondRequest& r)
{
    if (!r.has(QStringLiteral("on_sale")))
        return _model->baitsReport();
    QList<int> ids;
    const QStringList parts =
        r.text(QStringLiteral("on_sale")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (!ok || id < 1)
            return fault(QStringLiteral("on_sale must list bait ids, separated by commas"));
        ids.append(id);
    }
    return _model->setBaitsOnSale(ids);
}
