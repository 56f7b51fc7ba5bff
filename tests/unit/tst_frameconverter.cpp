#include "platform/video/FfmpegHandles.h"
#include "platform/video/FrameConverter.h"

#include <QTest>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace {

// A decoded picture of the camera's size: the left half one colour, the right
// half another, as a decoder hands it over.
AVFrameUPtr twoColourPicture(int width, int height, AVPixelFormat format = AV_PIX_FMT_YUV420P)
{
    const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(format);
    AVFrameUPtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return {};
    // Video-range YUV: a strong red on the left, a strong blue on the right.
    const uint8_t left[3] = {81, 90, 240};
    const uint8_t right[3] = {41, 240, 110};
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? -((-width) >> described->log2_chroma_w) : width;
        const int h = plane ? -((-height) >> described->log2_chroma_h) : height;
        for (int y = 0; y < h; ++y) {
            uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
            std::memset(row, left[plane], size_t(w / 2));
            std::memset(row + w / 2, right[plane], size_t(w - w / 2));
        }
    }
    return frame;
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

} // namespace

// Pictures come out at whatever size the video is shown at (a screen's, a
// resized window's), whole to the last row and column.
class tst_frameconverter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everySizeComesOutWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");
        const std::pair<const char*, AVPixelFormat> formats[] = {
            {"4:2:0", AV_PIX_FMT_YUV420P},
            // Full range, as some cameras send it.
            {"4:2:0 full range", AV_PIX_FMT_YUVJ420P},
            // A format of another camera, through the general converter.
            {"4:4:4", AV_PIX_FMT_YUV444P}};
        const std::pair<const char*, QSize> sizes[] = {
            {"its own size", QSize(640, 480)},
            {"fitted to 1280x800", QSize(1066, 800)},
            {"fitted to a 1024x768 window", QSize(819, 614)},
            {"odd both ways", QSize(721, 541)},
            {"smaller", QSize(333, 250)},
            {"a few pixels", QSize(3, 2)},
            {"large", QSize(1921, 1441)}};
        for (const auto& [formatName, format] : formats)
            for (const auto& [sizeName, size] : sizes)
                QTest::addRow("%s, %s", formatName, sizeName) << size << int(format);
    }
    void everySizeComesOutWhole()
    {
        QFETCH(QSize, size);
        QFETCH(int, format);
        const AVFrameUPtr picture = twoColourPicture(640, 480, AVPixelFormat(format));
        QVERIFY(picture);
        FrameConverter converter;
        // Twice: the second is written into an image kept from the first.
        for (int round = 0; round < 2; ++round) {
            const QImage image = converter.convert(picture.get(), size);
            QCOMPARE(image.size(), size);
            QCOMPARE(image.format(), FrameConverter::FORMAT);
            const QColor red(Qt::red);
            const QColor blue(Qt::blue);
            if (size.width() < 8)
                continue;
            // The corners, and the last column and row all along.
            for (int y = 0; y < size.height(); y += std::max(1, size.height() / 37))
                QVERIFY2(near(image.pixelColor(0, y), red) &&
                             near(image.pixelColor(size.width() - 1, y), blue),
                         qPrintable(QString::number(y)));
            for (int x = 0; x < size.width(); x += std::max(1, size.width() / 41)) {
                if (std::abs(x - size.width() / 2) < 3)
                    continue;
                const QColor expected = x < size.width() / 2 ? red : blue;
                QVERIFY2(near(image.pixelColor(x, 0), expected) &&
                             near(image.pixelColor(x, size.height() - 1), expected),
                         qPrintable(QString::number(x)));
            }
        }
    }
};

QTEST_MAIN(tst_frameconverter)
#include "tst_frameconverter.moc"
