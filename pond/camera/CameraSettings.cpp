/*
 * Turns the command line and INI file into checked settings in one pass. Values are read with the
 * field's present value as the usual fallback, so the defaults in the struct hold for what was not
 * given. The first bad value ends the pass with a reason in error, by which time earlier fields
 * have already changed.
 */
#include "CameraSettings.h"

#include "OptionReader.h"

#include <QRegularExpression>

#include <iterator>

namespace {

using Option = OptionReader::Option;

// parse looks these names up by the same text, so a renamed option must change in both places.
const Option OPTIONS[] = {
    {"config", "INI file with any of these options as keys."},
    {"pond", "The pond's HTTP address (http://127.0.0.1:PORT)."},
    {"admin-token", "The pond's admin token."},
    {"rod", "The rod this camera watches (1-99, default 1)."},
    {"video-url", "The video server's application (rtmp://127.0.0.1:PORT/flvplayback)."},
    {"stream", "Stream name (default: the one the pond gives the rod)."},
    {"clock", "Start the picture's clock at HH:MM instead of the local time."},
    {"snapshot", "Draw one picture into this PNG file and end."},
    {"after", "Milliseconds of motion before the snapshot (default 1500)."},
    {"scene", "The snapshot's scene, as JSON in the pond's words (default: the home scene)."},
    {"ffmpeg", "The ffmpeg program (default: ffmpeg on the PATH)."},
};

} // namespace

bool CameraSettings::parse(const QStringList& arguments, QString* error)
{
    OptionReader options(
        QStringLiteral("A camera of the pond: draws a rod's scene and publishes it."), OPTIONS,
        std::size(OPTIONS));
    if (!options.read(arguments, error))
        return false;
    auto value = [&](const char* name, const QString& fallback) {
        return options.value(name, fallback);
    };

    snapshot = value("snapshot", snapshot);
    scene = value("scene", scene);
    bool ok = false;
    // The default goes through text and back, so one check serves both cases: "2s" leaves ok
    // false, and 60001 is out of range.
    snapshotAfterMs = value("after", QString::number(snapshotAfterMs)).toInt(&ok);
    if (!ok || snapshotAfterMs < 0 || snapshotAfterMs > 60000) {
        *error = QStringLiteral("after must lie between 0 and 60000 ms");
        return false;
    }
    rod = value("rod", QString::number(rod)).toInt(&ok);
    if (!ok || rod < 1 || rod > 99) {
        *error = QStringLiteral("rod must lie between 1 and 99");
        return false;
    }
    const QString clockText = value("clock", QString());
    // No text leaves clock invalid, which the camera takes as the local time.
    if (!clockText.isEmpty()) {
        clock = QTime::fromString(clockText, QStringLiteral("H:mm"));
        if (!clock.isValid()) {
            *error = QStringLiteral("clock must be HH:MM");
            return false;
        }
    }
    stream = value("stream", stream);
    // The name goes after a slash at the end of the video address, so a slash or question mark
    // inside it would change that address.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (!stream.isEmpty() && !plainName.match(stream).hasMatch()) {
        *error = QStringLiteral("stream must be 1 to 64 letters, digits, _ or -");
        return false;
    }
    ffmpeg = value("ffmpeg", ffmpeg);
    adminToken = value("admin-token", adminToken);
    const QString pondText = value("pond", QString());
    // An empty text gives an invalid URL, so the check below catches a missing address as well as
    // a malformed one.
    pond = QUrl(pondText, QUrl::StrictMode);
    videoUrl = value("video-url", videoUrl);
    // PondCamera puts its own slash before the stream name; "app//" is cut to "app" here.
    while (videoUrl.endsWith(QLatin1Char('/')))
        videoUrl.chop(1);
    // A snapshot uses neither the pond nor the video server, so their addresses are checked only
    // for streaming.
    if (snapshot.isEmpty()) {
        if (!pond.isValid() || pond.host().isEmpty() || adminToken.isEmpty()) {
            *error = QStringLiteral("the pond's address and admin token are required "
                                    "(--pond, --admin-token)");
            return false;
        }
        const QUrl video(videoUrl, QUrl::StrictMode);
        if (!video.isValid() || video.scheme() != QLatin1String("rtmp") || video.host().isEmpty()) {
            *error = QStringLiteral("the video server's rtmp:// address is required (--video-url)");
            return false;
        }
    }
    return true;
}
