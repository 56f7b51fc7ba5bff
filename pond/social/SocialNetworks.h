#pragma once

#include "SocialStandIn.h"

#include <QHttpServer>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class QHttpServerRequest;
class QHttpServerResponder;
class QTcpSocket;

// The stand-in social networks on a port of their own (loopback only): each
// network under its path prefix, with a demo user, and the service's check of
// a network's token. Tests steer them through the pond's admin calls under
// /admin/social/... (on the service's port, with the admin token):
//   next?call=NAME&answer=MODE  the next call NAME gets MODE instead of the
//                              network's own answer (see pond/README.md)
//   release                    answers the calls held by MODE "hold"
//   calls                      {"calls": [paths in the order they came],
//                               "names": {path: [parameter names of its last call]},
//                               "requests": [{path, query (as sent), origin (the
//                               scheme, host and port addressed), language (the
//                               Accept-Language header)}, in the order they came]}
//   reset                      forgets the steering and the list of calls
class SocialNetworks : public QObject
{
    Q_OBJECT
public:
    SocialNetworks(const SocialSettings& settings, const QString& adminToken,
                   QObject* parent = nullptr);
    ~SocialNetworks() override;

    // The port listened on; 0 when it cannot listen.
    quint16 listen();

    // Whether the network the client calls `provider` issued `token` to the user.
    bool verify(const QString& provider, const QString& identifier, const QString& token) const;

    static bool servesAdmin(const QString& path);
    void handleAdmin(const QHttpServerRequest& request, QHttpServerResponder& responder);

private:
    struct Held
    {
        SocialCall call;
        SocialStandIn* network;
        std::unique_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
    };

    void handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    SocialReply admin(const QHttpServerRequest& request, const SocialCall& call);
    void release();

    QHttpServer _server;
    SocialContext _context;
    QString _adminToken;
    std::vector<std::unique_ptr<SocialStandIn>> _networks;
    QStringList _calls;
    QHash<QString, QStringList> _names;
    QJsonArray _requests;
    std::vector<Held> _held;
};
