// The pond: a local stand-in for the fishing service (HTTP API, pushes through
// soketi, rod-control server, the rods' scenes for the cameras), listening on
// loopback only.

#include "AdminApi.h"
#include "CameraFeed.h"
#include "PondHttpApi.h"
#include "PondModel.h"
#include "PondSettings.h"
#include "PusherPublisher.h"
#include "RodScenes.h"
#include "RodServer.h"
#include "operator/OperatorDesk.h"
#include "operator/OperatorPage.h"
#include "social/SocialNetworks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

// Builds the parts, wires them together, opens the three ports, tells the caller which ports they
// are and only then enters the event loop. It ends with 2 when settings cannot be read and with 1
// when a port or the ready file fails.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pond"));

    PondSettings settings;
    QString error;
    if (!settings.parse(app.arguments(), &error)) {
        std::fprintf(stderr, "pond: %s\n", qPrintable(error));
        return 2;
    }

    // The path of this file comes from the settings parsed above, so the two reads cannot change
    // places.
    SocialSettings socialSettings;
    if (!socialSettings.read(settings.configFile, &error)) {
        std::fprintf(stderr, "pond: %s\n", qPrintable(error));
        return 2;
    }

    // These objects live on the stack and hold pointers to one another. Destruction runs in
    // reverse, so the model, declared first, outlives those that point at it. A new part belongs
    // below everything it is given.
    PondModel model(settings.rods, settings.minuteSeconds);
    PusherPublisher publisher(settings.soketiHost, settings.soketiPort, settings.soketiAppId,
                              settings.soketiKey, settings.soketiSecret);
    RodServer rods(&model);
    // The settings give seconds and the scenes take thousandths: 5 becomes 5000.
    RodScenes scenes(&model, settings.biteMinSeconds * 1000, settings.biteMaxSeconds * 1000);
    PondHttpApi api(&model, settings.secret);
    AdminApi admin(&model, &rods, &scenes, &publisher, settings.adminToken);
    OperatorDesk desk(&model, &admin);
    SocialNetworks social(socialSettings, settings.adminToken);
    // api exists before social does, so the check is handed over afterwards. It holds social by
    // reference, which is good for as long as requests are served from the event loop below.
    api.setSocialCheck(
        [&social](const QString& provider, const QString& identifier, const QString& token) {
            return social.verify(provider, identifier, token);
        });

    // Each rod has a channel of its own: a change on rod 3 goes to "rod3" with rod_id 3. The
    // message says only that something changed, not what the new status is.
    QObject::connect(&model, &PondModel::rodStatusChanged, &publisher, [&publisher](int rod) {
        publisher.publish(QStringLiteral("rod%1").arg(rod), QStringLiteral("change_status"),
                          QJsonObject{{QStringLiteral("rod_id"), rod}});
    });
    // Chat lines carry the time they were said, as the history's do.
    QObject::connect(&model, &PondModel::chatLine, &publisher, [&publisher](const QString& line) {
        publisher.publish(
            QStringLiteral("fishing"), QStringLiteral("msg"),
            QJsonObject{{QStringLiteral("msg"), line},
                        {QStringLiteral("ctime"), QDateTime::currentSecsSinceEpoch()}});
    });
    // The period's guid is itself the channel name, so these lines go out apart from the common
    // "fishing" channel.
    QObject::connect(&model, &PondModel::ticketLine, &publisher,
                     [&publisher](const QString& guid, const QString& line) {
                         publisher.publish(guid, QStringLiteral("msg"),
                                           QJsonObject{{QStringLiteral("msg"), line},
                                                       {QStringLiteral("ctime"),
                                                        QDateTime::currentSecsSinceEpoch()}});
                     });
    // From here on the parts drive each other through signals: commands arriving at the rod
    // server, recorded orders and status changes all reach the scenes, and a changed scene goes on
    // to the cameras further down.
    QObject::connect(&model, &PondModel::periodEnded, &rods, &RodServer::onPeriodEnded);
    QObject::connect(&rods, &RodServer::commandReceived, &scenes, &RodScenes::onCommand);
    QObject::connect(&model, &PondModel::orderRecorded, &scenes, &RodScenes::onOrder);
    QObject::connect(&model, &PondModel::rodStatusChanged, &scenes, &RodScenes::onRodStatusChanged);

    QHttpServer http;
    CameraFeed cameras(&http, &admin, &scenes);
    QObject::connect(&scenes, &RodScenes::sceneChanged, &cameras, &CameraFeed::onSceneChanged);
    // Called for requests that no route of the server has taken. The first matching test wins and
    // api gets whatever is left, so a path nobody claims is answered there. A new group of paths
    // needs its test before that last branch.
    http.setMissingHandler(
        [&](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            const QString path = request.url().path();
            if (SocialNetworks::servesAdmin(path))
                social.handleAdmin(request, responder);
            else if (OperatorPage::serves(path))
                OperatorPage::handle(request, responder);
            else if (AdminApi::serves(path))
                admin.handle(request, responder);
            else
                api.handle(request, responder);
        });
    // listen returns the port really opened, or 0 on failure. With port 0 in the settings the
    // system picks a free one, which is why the code below uses httpPort and not
    // settings.httpPort.
    const quint16 httpPort = http.listen(QHostAddress::LocalHost, settings.httpPort);
    if (httpPort == 0) {
        std::fprintf(stderr, "pond: cannot listen for HTTP on port %u\n", settings.httpPort);
        return 1;
    }
    if (!rods.listen(settings.rodPort)) {
        std::fprintf(stderr, "pond: cannot listen for rod control on port %u\n", settings.rodPort);
        return 1;
    }
    const quint16 socialPort = social.listen();
    if (socialPort == 0) {
        std::fprintf(stderr, "pond: cannot listen for the social networks on port %u\n",
                     socialSettings.port);
        return 1;
    }
    // Has to wait for listen, as the default address contains the real port. No HTTP request can
    // come in between: they are handled by the event loop, which has not started yet.
    model.setPublicUrl(settings.publicUrl.isEmpty()
                           ? QStringLiteral("http://127.0.0.1:%1").arg(httpPort)
                           : settings.publicUrl);

    const QJsonObject ports{{QStringLiteral("http"), httpPort},
                            {QStringLiteral("rod"), rods.port()},
                            {QStringLiteral("social"), socialPort}};
    // Written only after all three ports are open, so whoever waits for this file can connect at
    // once. QSaveFile writes to a temporary file and puts it in place on commit, so a reader never
    // finds half a file; if a step fails, the later ones are skipped and no new file appears.
    if (!settings.readyFile.isEmpty()) {
        QSaveFile file(settings.readyFile);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QJsonDocument(ports).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
            std::fprintf(stderr, "pond: cannot write the ready file\n");
            return 1;
        }
    }
    // endl also flushes, so a program reading this through a pipe gets the line before the event
    // loop takes over.
    if (settings.printPorts) {
        QTextStream out(stdout);
        out << "http=" << httpPort << " rod=" << rods.port() << " social=" << socialPort
            << Qt::endl;
    }
    return app.exec();
}
