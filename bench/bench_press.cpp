// Press to see: from a key going down to the rod's tip moving in the client's
// window, against the pond's camera, in a real X window. Each press is timed
// at four points: the key sent through the X server, the first command packet
// at the rod server, the first picture in which the tip has left where it
// stood in a plain decoder of the stream (the benchmark's own, with the
// client's low-delay options), and the same in the client's window as the X
// server holds it. The decoder is the reference for the window: what any
// player of the stream could show at the soonest. See bench/README.md.

#include "BenchPeers.h"
#include "BenchSupport.h"
#include "ClientDriver.h"
#include "StreamDecoder.h"

#include "support/CameraPictures.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QRandomGenerator>
#include <QRect>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace camerapictures;

namespace {

constexpr int KEYSYM_LEFT = 0xff51;
constexpr int KEYSYM_RIGHT = 0xff53;
// Pictures in a row with the tip unchanged before a press.
constexpr int STILL_PICTURES = 10;
// Window samples in a row, 10 ms apart, with the tip unchanged.
constexpr int STILL_SAMPLES = 30;
// A changed picture: as many pixels of the tip's box as bench_camera asks.
constexpr int CHANGED_PIXELS = 6;
// The camera's picture, which the client shows in the video's rectangle.
constexpr int RodPictureWidth = 640;

struct Options
{
    int presses = 40;
    QSize size{800, 480};
};

Options parse(const QStringList& args)
{
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--presses")) {
            o.presses = std::max(1, args.at(i + 1).toInt());
        } else if (args.at(i) == QLatin1String("--size")) {
            const QStringList wh = args.at(i + 1).split(QLatin1Char('x'));
            if (wh.size() == 2)
                o.size = QSize(wh[0].toInt(), wh[1].toInt());
        }
    }
    return o;
}

// The pictures of one source (the decoder's frames, the window's samples): the
// latest, how long its box has stood still, and, once armed with the picture
// before a press, when the box first differed from it.
class Watch
{
public:
    void setBox(const QRect& box)
    {
        QMutexLocker lock(&_mutex);
        _box = box;
        _still = 0;
        _last = QImage();
    }
    QRect box() const
    {
        QMutexLocker lock(&_mutex);
        return _box;
    }
    // From the source's thread.
    void offer(const QImage& picture, qint64 ns)
    {
        QMutexLocker lock(&_mutex);
        if (_box.isEmpty())
            return;
        _still = !_last.isNull() && changedPixels(_last, picture, _box) == 0 ? _still + 1 : 0;
        _last = picture;
        if (!_reference.isNull() && _changedNs == 0 &&
            changedPixels(_reference, picture, _box) >= CHANGED_PIXELS)
            _changedNs = ns;
    }
    // Arms with the latest picture when the box has stood still long enough.
    bool armIfStill(int pictures)
    {
        QMutexLocker lock(&_mutex);
        if (_still < pictures)
            return false;
        _reference = _last;
        _changedNs = 0;
        return true;
    }
    const QImage latest() const
    {
        QMutexLocker lock(&_mutex);
        return _last;
    }
    void disarm()
    {
        QMutexLocker lock(&_mutex);
        _reference = QImage();
    }
    qint64 changedNs() const
    {
        QMutexLocker lock(&_mutex);
        return _changedNs;
    }

private:
    mutable QMutex _mutex;
    QRect _box;
    QImage _last;
    QImage _reference;
    int _still = 0;
    qint64 _changedNs = 0;
};

// The X server: keys as a keyboard makes them, and what a window shows.
class XConnection
{
public:
    ~XConnection()
    {
        if (_c)
            xcb_disconnect(_c);
    }
    bool open()
    {
        _c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(_c))
            return false;
        const xcb_setup_t* setup = xcb_get_setup(_c);
        _root = xcb_setup_roots_iterator(setup).data->root;
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            _c, xcb_get_keyboard_mapping(_c, xcb_keycode_t(first), uint8_t(count)), nullptr);
        if (!map)
            return false;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int k = 0; k < count; ++k) {
            const xcb_keysym_t sym = syms[k * map->keysyms_per_keycode];
            if (sym == KEYSYM_LEFT)
                _left = xcb_keycode_t(first + k);
            if (sym == KEYSYM_RIGHT)
                _right = xcb_keycode_t(first + k);
        }
        free(map);
        return _left && _right;
    }
    void pointerTo(const QPoint& p)
    {
        xcb_test_fake_input(_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, _root, qint16(p.x()),
                            qint16(p.y()), 0);
        sync();
    }
    void key(bool right, bool down)
    {
        xcb_test_fake_input(_c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, right ? _right : _left,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(_c);
    }
    void sync() { free(xcb_get_input_focus_reply(_c, xcb_get_input_focus(_c), nullptr)); }
    // What the screen shows in the rectangle, as RGB888; null on failure.
    QImage grab(const QRect& r)
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            _c,
            xcb_get_image(_c, XCB_IMAGE_FORMAT_Z_PIXMAP, _root, qint16(r.x()), qint16(r.y()),
                          quint16(r.width()), quint16(r.height()), ~0u),
            nullptr);
        if (!reply)
            return {};
        QImage out;
        if (xcb_get_image_data_length(reply) == r.width() * r.height() * 4) {
            const QImage bgrx(xcb_get_image_data(reply), r.width(), r.height(), r.width() * 4,
                              QImage::Format_RGB32);
            out = bgrx.convertToFormat(QImage::Format_RGB888);
        }
        free(reply);
        return out;
    }

private:
    xcb_connection_t* _c = nullptr;
    xcb_window_t _root = 0;
    xcb_keycode_t _left = 0;
    xcb_keycode_t _right = 0;
};

struct Press
{
    double packetMs = NAN;
    double decoderMs = NAN;
    double windowMs = NAN;
};

std::vector<double> measured(std::vector<double> values)
{
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
        values.end());
    return values;
}

void printRow(const char* what, std::vector<double> values)
{
    values = measured(values);
    std::printf("  %-44s %7.1f %7.1f %7.1f   (%zu)\n", what, bench::median(values),
                bench::percentile(values, 0.9), bench::maxOf(values), values.size());
}

} // namespace

int main(int argc, char* argv[])
{
    const int client = bench::runClientIfAsked(argc, argv);
    if (client >= 0)
        return client;
    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());

    bench::Display display;
    if (!display.start(false)) {
        std::fprintf(stderr, "bench_press: needs Xvfb: the press goes through a real X server\n");
        return 1;
    }
    display.useHere();
    bench::BenchPeers peers;
    if (!peers.start(bench::BenchPeers::Video::PondCamera))
        return 1;
    XConnection x;
    if (!x.open()) {
        std::fprintf(stderr, "bench_press: no keyboard on the X server\n");
        return 1;
    }

    QProcess driver;
    bench::dieWithParent(driver);
    driver.setProcessEnvironment(display.environment());
    driver.setStandardErrorFile(
        qEnvironmentVariable("VESSARA_BENCH_CLIENT_STDERR", QStringLiteral("/dev/null")));
    driver.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--client"), peers.settings,
                  QStringLiteral("%1x%2").arg(options.size.width()).arg(options.size.height()),
                  QStringLiteral("ready")});
    QByteArray out;
    bench::waitFor(
        [&] {
            out += driver.readAllStandardOutput();
            return out.contains("ready ") || driver.state() == QProcess::NotRunning;
        },
        60000);
    const QList<QByteArray> ready = out.mid(out.indexOf("ready ")).split('\n').first().split(' ');
    if (ready.size() < 9) {
        std::fprintf(stderr, "bench_press: the client did not get to fishing\n");
        return 1;
    }
    const QRect video(ready[5].toInt(), ready[6].toInt(), ready[7].toInt(), ready[8].toInt());
    const double scale = video.width() / double(RodPictureWidth);
    // Keys go to the window under the pointer, whatever the focus does.
    x.pointerTo(video.center());

    Watch decoded;
    Watch shown;
    bench::StreamDecoder decoder;
    decoder.start(peers.rtmp.applicationUrl(), bench::BenchPeers::STREAM,
                  [&](const QImage& picture, qint64 ns) { decoded.offer(picture, ns); });
    // The window sampled on a thread of its own, about every millisecond, where
    // the tip's box is on the screen.
    QMutex sampledMutex;
    QRect sampled;
    std::atomic<bool> stopSampling{false};
    std::thread sampler([&] {
        XConnection own;
        if (!own.open())
            return;
        while (!stopSampling) {
            QRect onScreen;
            {
                QMutexLocker lock(&sampledMutex);
                onScreen = sampled;
            }
            const qint64 ns = bench::monotonicNs();
            const QImage picture = onScreen.isEmpty() ? QImage() : own.grab(onScreen);
            if (!picture.isNull())
                shown.offer(picture, ns);
            std::this_thread::sleep_for(std::chrono::microseconds(onScreen.isEmpty() ? 5000 : 800));
        }
    });

    std::printf("bench_press: %d presses at %dx%d, %s; the pond's camera, a plain decoder and "
                "the client's window\n",
                options.presses, options.size.width(), options.size.height(),
                qPrintable(display.describe()));
    std::fflush(stdout);

    std::vector<Press> presses;
    for (int n = 0; n < options.presses; ++n) {
        const QJsonObject scene = peers.pond.admin(QStringLiteral("/admin/scene"));
        const QPoint tip = pointOf(scene.value(QStringLiteral("scenes"))
                                       .toArray()
                                       .first()
                                       .toObject()
                                       .value(QStringLiteral("tip")));
        const QRect box = tipBox(tip);
        decoded.setBox(box);
        // The window's sample is the box alone, at the window's scale.
        const QRect onScreen(
            video.topLeft() + QPoint(int(box.x() * scale), int(box.y() * scale)),
            QSize(int(std::ceil(box.width() * scale)), int(std::ceil(box.height() * scale))));
        {
            QMutexLocker lock(&sampledMutex);
            sampled = onScreen;
        }
        shown.setBox(QRect(QPoint(0, 0), onScreen.size()));
        if (!bench::waitFor([&] { return decoded.armIfStill(STILL_PICTURES); }, 10000) ||
            !tipShownAt(decoded.latest(), tip)) {
            std::fprintf(stderr, "bench_press: the decoded picture did not settle on the tip\n");
            break;
        }
        if (!bench::waitFor([&] { return shown.armIfStill(STILL_SAMPLES); }, 10000)) {
            std::fprintf(stderr, "bench_press: the window did not settle\n");
            break;
        }
        // Anywhere in the command loop's period and the camera's.
        QThread::msleep(QRandomGenerator::global()->bounded(40, 700));
        decoded.armIfStill(0);
        shown.armIfStill(0);
        // East, then back west, one packet's move each time.
        const bool right = n % 2 == 0;
        const qint64 down = bench::monotonicNs();
        x.key(right, true);
        Press press;
        bool released = false;
        bench::waitFor(
            [&] {
                const auto packets = peers.rod.packetsSince(down);
                if (!packets.empty() && std::isnan(press.packetMs)) {
                    press.packetMs = double(packets.front().ns - down) / 1e6;
                    // Let go at once: one packet, one step of the tip.
                    x.key(right, false);
                    released = true;
                }
                return decoded.changedNs() && shown.changedNs();
            },
            3000);
        if (!released)
            x.key(right, false);
        x.sync();
        if (decoded.changedNs())
            press.decoderMs = double(decoded.changedNs() - down) / 1e6;
        if (shown.changedNs())
            press.windowMs = double(shown.changedNs() - down) / 1e6;
        decoded.disarm();
        shown.disarm();
        presses.push_back(press);
    }
    stopSampling = true;
    sampler.join();
    decoder.stop();
    bench::stopProcess(driver);

    std::vector<double> packet, plain, window, behind;
    for (const Press& p : presses) {
        packet.push_back(p.packetMs);
        plain.push_back(p.decoderMs);
        window.push_back(p.windowMs);
        behind.push_back(p.windowMs - p.decoderMs);
    }
    std::printf("\nkey down -> ..., ms (%zu presses)                median     p90     max\n",
                presses.size());
    printRow("first command packet at the rod server", packet);
    printRow("tip moved, plain decoder (the reference)", plain);
    printRow("tip moved in the client's window (ours)", window);
    printRow("the window after the plain decoder", behind);
    std::printf("  ours / reference (medians)                     %7.2f\n",
                bench::median(measured(window)) / bench::median(measured(plain)));
    return presses.size() == size_t(options.presses) ? 0 : 1;
}
