/*
 * Runs a real SocketControl against a local QTcpServer and ties its open and close signals to an
 * ArrowsView, then cuts the connection while an arrow is held. The press sets KeyState::isUp, and
 * the loss of the connection has to clear it without a pointer release. Both data rows share this
 * path and differ in which end closes.
 */
#include "app/socket/SocketControl.h"
#include "app/state/KeyState.h"
#include "app/view/ArrowsView.h"
#include "config/AppConfig.h"
#include "platform/display/Stage.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// The socket and the controls wired as the fishing screen wires them: the
// controls show while the rod-control connection is open.
class tst_rodcontrol : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lostConnectionStopsAHeldArrow_data();
    void lostConnectionStopsAHeldArrow();
};

void tst_rodcontrol::lostConnectionStopsAHeldArrow_data()
{
    QTest::addColumn<bool>("serverEnds");
    QTest::newRow("the server closes the connection") << true;
    QTest::newRow("the screen stops fishing") << false;
}

void tst_rodcontrol::lostConnectionStopsAHeldArrow()
{
    QFETCH(bool, serverEnds);
    AppConfig::appWidth = 800;
    AppConfig::appHeight = 480;
    AppConfig::scaleFactor = 1;
    AppConfig::startX = 80;
    AppConfig::videoWidth = 640;
    // KeyState is static, so a key left down by an earlier row would make the later isUp checks
    // meaningless.
    KeyState::clear();

    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    Stage stage(800, 480);
    ArrowsView view(&stage);
    SocketControl socket(QStringLiteral("127.0.0.1"), server.serverPort(),
                         QStringLiteral("127.0.0.1"));
    const QString guid = QStringLiteral("0123456789abcdef0123456789abcdef");
    connect(&socket, &SocketControl::socketOpen, this, [&] {
        view.activateVisualControls();
        socket.writeByteToSocket({AppConfig::STATUS}, guid, 4);
    });
    connect(&socket, &SocketControl::socketClose, this, [&] { view.deactivateVisualControls(); });
    // The spy is connected after the deactivating handler, and Qt calls slots in connection order,
    // so a count of 1 means the controls have already been taken down.
    QSignalSpy closed(&socket, &SocketControl::socketClose);

    QVERIFY(!view.cross()->parentObject());
    socket.connect();
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    QTRY_VERIFY(view.isActive());
    QCOMPARE(view.cross()->parentObject(), &stage);

    const QPointF up = view.upArrow()->mapRectToScene(view.upArrow()->localBounds()).center();
    stage.pointerPress(up);
    QVERIFY(KeyState::isUp);
    QVERIFY(socket.writeByteToSocket({AppConfig::MOVE_N}, guid, 4));
    // The peer never reads, so the 36 bytes cover what has arrived since the connection opened,
    // including the STATUS message from the open handler.
    QTRY_COMPARE(peer->bytesAvailable(), 36);

    if (serverEnds)
        peer->disconnectFromHost();
    else
        socket.close();
    QTRY_COMPARE(closed.count(), 1);
    // The finger is still down, but the rod must not go on moving.
    QVERIFY(!KeyState::isUp);
    QVERIFY(!view.isActive());
    QVERIFY(!view.cross()->parentObject());
    QVERIFY(!socket.writeByteToSocket({AppConfig::MOVE_N}, guid, 4));
    // The late release has to leave the already cleared key as it is.
    stage.pointerRelease(up);
    QVERIFY(!KeyState::isUp);
}

QTEST_MAIN(tst_rodcontrol)
#include "tst_rodcontrol.moc"
