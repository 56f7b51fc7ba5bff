#include "platform/http/ImageLoader.h"

#include "HttpRecorder.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// QImage::save() writes to a device, so a buffer over the byte array stands in for a file. The
// format name picks the encoder.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A new QImage holds uninitialised pixels, so it has to be filled before it is encoded.
QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A server that answers every request with a picture's first bytes and then
// never ends the body.
class EndlessServer : public QObject
{
public:
    // Each connection gets a header and a real PNG first, then filler. The bytesWritten signal
    // keeps it going: whenever some of the data has left, more() queues the next piece.
    EndlessServer()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = _server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    // Without a Content-Length the body ends when the connection closes, and this
                    // server never closes it.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                             "Connection: close\r\n\r\n");
                    // A valid picture at the start makes sure the loader is not put off by the
                    // first bytes, so that the length is what stops it.
                    s->write(encoded(filled(8, 8, Qt::red), "png"));
                    more(s);
                });
                connect(s, &QTcpSocket::bytesWritten, s, [this, s] { more(s); });
                connect(s, &QTcpSocket::disconnected, this, [this] { ++closed; });
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }

    // Filler bytes queued so far, without the header and the PNG. The client may have received
    // less.
    qint64 sent = 0;
    int closed = 0;

private:
    // Queues 64 KiB unless more than 256 KiB is still waiting, so the backlog stays at 320 KiB or
    // less even if the client stops reading. A socket that is no longer connected gets nothing.
    void more(QTcpSocket* s)
    {
        if (s->state() != QAbstractSocket::ConnectedState || s->bytesToWrite() > 256 * 1024)
            return;
        const QByteArray chunk(64 * 1024, 'x');
        s->write(chunk);
        sent += chunk.size();
    }

    QTcpServer _server;
};

} // namespace

// Pictures from a server that is not ours: what is taken, and what is refused
// before it can cost more than a few megabytes.
class tst_imageloader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsAPicture_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << QByteArray("png");
        QTest::newRow("jpeg") << QByteArray("jpg");
        QTest::newRow("bmp") << QByteArray("bmp");
    }
    void loadsAPicture()
    {
        QFETCH(QByteArray, format);
        HttpRecorder server;
        server.answerWith(encoded(filled(64, 48, QColor(40, 120, 200)), format.constData()));
        ImageLoader loader;
        QSignalSpy loaded(&loader, &ImageLoader::loaded);
        QSignalSpy failed(&loader, &ImageLoader::failed);
        loader.load(QUrl(server.base() + "/web/frontend/img/avatar/1.png"));
        QVERIFY(loaded.wait(10000));
        QCOMPARE(failed.size(), 0);
        const QImage image = loaded.at(0).at(0).value<QImage>();
        QCOMPARE(image.size(), QSize(64, 48));
        const QColor centre = image.pixelColor(32, 24);
        QVERIFY2(std::abs(centre.blue() - 200) < 12 && std::abs(centre.red() - 40) < 12,
                 qPrintable(centre.name()));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().at(0).path, QStringLiteral("/web/frontend/img/avatar/1.png"));
        // Asked as every request of the client asks: the server may pick the
        // picture by the language.
        QCOMPARE(server.requests().at(0).acceptLanguage, HttpExchange::acceptLanguage());
    }

    void refuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray picture = encoded(filled(16, 16, Qt::green), "png");
        QTest::newRow("not found") << 404 << picture;
        QTest::newRow("server error") << 500 << picture;
        QTest::newRow("not a picture") << 200 << QByteArray("<html>no</html>");
        QTest::newRow("empty") << 200 << QByteArray();
        QTest::newRow("cut short") << 200 << picture.left(picture.size() / 2);
        QTest::newRow("too many pixels") << 200 << encoded(filled(3000, 4, Qt::blue), "png");
        QTest::newRow("a drawing, not a picture")
            << 200
            << QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                          R"(<rect width="10" height="10"/></svg>)");
        QByteArray huge = picture;
        huge.append(QByteArray(ImageLoader::MAX_BYTES, '\0'));
        QTest::newRow("longer than the limit") << 200 << huge;
    }
    void refuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        HttpRecorder server;
        server.answerWith(body, status);
        ImageLoader loader;
        QSignalSpy loaded(&loader, &ImageLoader::loaded);
        QSignalSpy failed(&loader, &ImageLoader::failed);
        loader.load(QUrl(server.base() + "/avatar.png"));
        QVERIFY(failed.wait(10000));
        QCOMPARE(loaded.size(), 0);
        QCOMPARE(failed.size(), 1);
    }

    void unreachableServerFails()
    {
        QTcpServer closedPort;
        closedPort.listen(QHostAddress::LocalHost, 0);
        const quint16 port = closedPort.serverPort();
        closedPort.close();
        ImageLoader loader;
        QSignalSpy failed(&loader, &ImageLoader::failed);
        loader.load(QUrl(QStringLiteral("http://127.0.0.1:%1/a.png").arg(port)));
        QVERIFY(failed.wait(10000));
    }

    void endlessBodyIsCutOff()
    {
        EndlessServer server;
        ImageLoader loader;
        QSignalSpy loaded(&loader, &ImageLoader::loaded);
        QSignalSpy failed(&loader, &ImageLoader::failed);
        loader.load(QUrl(QStringLiteral("http://127.0.0.1:%1/a.png").arg(server.port())));
        QVERIFY(failed.wait(20000));
        QCOMPARE(loaded.size(), 0);
        // The client let go of the connection rather than reading on.
        QTRY_COMPARE_WITH_TIMEOUT(server.closed, 1, 10000);
        QVERIFY(server.sent >= ImageLoader::MAX_BYTES - 512 * 1024);
    }

    void destroyedLoaderReportsNothing()
    {
        HttpRecorder server;
        server.setHandler([](const HttpRecorder::Request&) {
            return HttpRecorder::Answer{200, {}, 0, true};
        });
        ImageLoader loader;
        QSignalSpy loaded(&loader, &ImageLoader::loaded);
        QSignalSpy failed(&loader, &ImageLoader::failed);
        loader.load(QUrl(server.base() + "/a.png"));
        QTRY_COMPARE(server.requests().size(), 1);
        // The request is aborted, which a listener would hear as a failure.
        loader.destroy();
        QCOMPARE(loaded.size() + failed.size(), 0);
    }
};

QTEST_MAIN(tst_imageloader)
#include "tst_imageloader.moc"
