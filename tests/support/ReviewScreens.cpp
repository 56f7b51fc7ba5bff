/*
 * Writes PNG pictures of a stage, a window or a ready image into the folder the environment names.
 * Each save first checks the folder and creates it if needed, and the two that draw live content
 * then let events and timers run before they take the picture. False means that no picture was
 * asked for or that it could not be written.
 */
#include "ReviewScreens.h"

#include "EventOrder.h"

#include "platform/display/Stage.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

namespace ReviewScreens {

void sizes()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("800x480") << QSize(800, 480);
    QTest::newRow("960x540") << QSize(960, 540);
}

void settle(int settleMs)
{
    eventOrder::postedDelivered();
    eventOrder::periodsPassed(settleMs, 1);
}

QString folder()
{
    return qEnvironmentVariable("VESSARA_SCREENS");
}

bool save(const Stage& stage, const QString& name, const QSize& size, int settleMs)
{
    const QString dir = folder();
    // Checked before settling, so a run without a folder spends no time waiting.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return false;
    settle(settleMs);
    // The size goes only into the name, as in login_800x480.png; the stage is drawn as it stands.
    return stage.render().save(
        QStringLiteral("%1/%2_%3x%4.png").arg(dir, name).arg(size.width()).arg(size.height()));
}

bool saveWindow(QWidget& window, const QString& name, int settleMs)
{
    const QString dir = folder();
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return false;
    settle(settleMs);
    // "_window" keeps this from overwriting a stage picture of the same name and size.
    return window.grab().save(QStringLiteral("%1/%2_window_%3x%4.png")
                                  .arg(dir, name)
                                  .arg(window.width())
                                  .arg(window.height()));
}

bool saveImage(const QImage& picture, const QString& name)
{
    const QString dir = folder();
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return false;
    // The picture is already taken, so there is nothing to settle.
    return picture.save(QStringLiteral("%1/%2_%3x%4.png")
                            .arg(dir, name)
                            .arg(picture.width())
                            .arg(picture.height()));
}

} // namespace ReviewScreens
