/*
 * Sends each request on the loopback port to the network whose path prefix it carries, and answers
 * the admin calls that steer and inspect those networks. A request is logged before it is routed;
 * when the network returns a held reply, the responder is parked and release() later runs the same
 * call again. The networks share one SocialContext, into which the admin call "next" puts scripts.
 * listen() has to come before the first sign-in, because it sets the base address from which the
 * accepted redirect page is built.
 */
#include "SocialNetworks.h"

#include "GoogleStandIn.h"
#include "MailruStandIn.h"
#include "OkStandIn.h"
#include "TwitterStandIn.h"
#include "VkStandIn.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QTcpSocket>

namespace {

// The Location header goes out only with a reply that has one, so an ordinary page never carries
// an empty redirect.
void write(QHttpServerResponder& responder, const SocialReply& reply)
{
    const auto status = QHttpServerResponder::StatusCode(reply.status);
    // Every answer is for one request only: tokens and codes must not be kept.
    if (!reply.location.isEmpty())
        responder.write(reply.body,
                        {{"Content-Type", reply.contentType},
                         {"Cache-Control", "no-store"},
                         {"Location", reply.location}},
                        status);
    else
        responder.write(reply.body,
                        {{"Content-Type", reply.contentType}, {"Cache-Control", "no-store"}},
                        status);
}

} // namespace

SocialNetworks::SocialNetworks(const SocialSettings& settings, const QString& adminToken,
                               QObject* parent)
    : QObject(parent), _context(settings), _adminToken(adminToken)
{
    // The networks keep a reference to _context, and _held keeps bare pointers to the networks.
    // The header's member order therefore matters: destruction runs backwards, held calls first,
    // then networks, then the context.
    _networks.push_back(std::make_unique<VkStandIn>(_context));
    _networks.push_back(std::make_unique<OkStandIn>(_context));
    _networks.push_back(std::make_unique<GoogleStandIn>(_context));
    _networks.push_back(std::make_unique<MailruStandIn>(_context));
    _networks.push_back(std::make_unique<TwitterStandIn>(_context));
    // No route is registered, so the missing handler receives every request and handle() does the
    // routing.
    _server.setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            handle(request, std::move(responder));
        });
}

// Defined here because _held owns responders through unique_ptr and the header only
// forward-declares their type.
SocialNetworks::~SocialNetworks() = default;

quint16 SocialNetworks::listen()
{
    // With a port setting of 0 the system picks one, so the base address uses the port returned
    // and not the setting. On failure the base stays empty.
    const quint16 port = _server.listen(QHostAddress::LocalHost, _context.settings.port);
    if (port != 0)
        _context.base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    return port;
}

bool SocialNetworks::verify(const QString& provider, const QString& identifier,
                            const QString& token) const
{
    // The first network with that provider name decides alone; an unknown provider or an empty
    // identifier is refused.
    for (const auto& network : _networks)
        if (network->provider() == provider)
            return !identifier.isEmpty() && network->verify(identifier, token);
    return false;
}

void SocialNetworks::handle(const QHttpServerRequest& request, QHttpServerResponder&& responder)
{
    const SocialCall call = SocialCall::from(request);
    // Recorded before routing, so held calls and unknown paths are listed too.
    _calls.append(call.path);
    _requests.append(
        QJsonObject{{QStringLiteral("path"), call.path},
                    {QStringLiteral("query"), QString::fromLatin1(call.query)},
                    {QStringLiteral("origin"), call.origin},
                    {QStringLiteral("language"), QString::fromLatin1(call.acceptLanguage)}});
    QStringList names;
    for (const auto& p : call.params)
        names.append(p.first);
    // Replaces the names of an earlier call to the same path. Repeats stay: "a=1&a=2" gives ["a",
    // "a"].
    _names.insert(call.path, names);
    for (const auto& network : _networks) {
        if (!call.path.startsWith(network->prefix()))
            continue;
        const SocialReply reply = network->handle(call);
        if (reply.hold) {
            // The socket has to be read before the responder is moved into the held entry.
            QTcpSocket* socket = responder.socket();
            _held.push_back({call, network.get(),
                             std::make_unique<QHttpServerResponder>(std::move(responder)), socket});
            return;
        }
        write(responder, reply);
        return;
    }
    write(responder,
          SocialReply::html(social::errorPage(QStringLiteral("Pond"),
                                              QStringLiteral("No such page"), call.lang()),
                            404));
}

bool SocialNetworks::servesAdmin(const QString& path)
{
    return path.startsWith(QLatin1String("/admin/social/"));
}

void SocialNetworks::handleAdmin(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    write(responder, admin(request, SocialCall::from(request)));
}

void SocialNetworks::release()
{
    // The list is emptied first, so that a call held from now on waits for the next release.
    std::vector<Held> held;
    held.swap(_held);
    for (Held& h : held) {
        // The client may have given up meanwhile.
        if (h.socket && h.socket->state() == QAbstractSocket::ConnectedState)
            write(*h.responder, h.network->handle(h.call));
    }
}

SocialReply SocialNetworks::admin(const QHttpServerRequest& request, const SocialCall& call)
{
    // A token parameter, even an empty one, takes precedence over the header.
    const QString given = call.has(QStringLiteral("token"))
                              ? call.value(QStringLiteral("token"))
                              : QString::fromUtf8(request.value("X-Admin-Token"));
    // With no admin token configured everything is refused; otherwise an empty guess would match
    // it.
    if (_adminToken.isEmpty() || !social::sameSecret(_adminToken, given))
        return SocialReply::json(
            QJsonDocument(QJsonObject{{QStringLiteral("result"), false},
                                      {QStringLiteral("message"), QStringLiteral("forbidden")}}),
            403);
    QJsonObject answer{{QStringLiteral("result"), true}};
    if (call.path == QLatin1String("/admin/social/next")) {
        // A missing call name is reported as result false with status 200. An empty answer cancels
        // a script set earlier, since networks read it as none.
        if (call.value(QStringLiteral("call")).isEmpty())
            answer.insert(QStringLiteral("result"), false);
        else
            _context.setScript(call.value(QStringLiteral("call")),
                               call.value(QStringLiteral("answer")));
    } else if (call.path == QLatin1String("/admin/social/release")) {
        // Counted before release() empties the list, so calls whose clients have gone are
        // included.
        answer.insert(QStringLiteral("released"), int(_held.size()));
        release();
    } else if (call.path == QLatin1String("/admin/social/calls")) {
        answer.insert(QStringLiteral("calls"), QJsonArray::fromStringList(_calls));
        QJsonObject names;
        for (auto it = _names.cbegin(); it != _names.cend(); ++it)
            names.insert(it.key(), QJsonArray::fromStringList(it.value()));
        answer.insert(QStringLiteral("names"), names);
        answer.insert(QStringLiteral("requests"), _requests);
    } else if (call.path == QLatin1String("/admin/social/reset")) {
        // Held calls and the tokens already issued are not touched.
        _context.clearScripts();
        _calls.clear();
        _names.clear();
        _requests = QJsonArray();
    } else {
        return SocialReply::json(
            QJsonDocument(QJsonObject{{QStringLiteral("result"), false},
                                      {QStringLiteral("message"), QStringLiteral("no such call")}}),
            404);
    }
    return SocialReply::json(QJsonDocument(answer));
}
