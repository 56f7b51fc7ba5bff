#include "platform/art/Preloader.h"
#include "platform/display/Stage.h"
#include "support/EventOrder.h"

#include <QTest>

// The wait sign turns while it can be seen and costs nothing otherwise.
class tst_preloader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void spinsOnlyWhileShown();
};

void tst_preloader::spinsOnlyWhileShown()
{
    Stage stage(200, 200);
    auto* spinner = new Preloader;
    // What the spinner put off until its making is over has run.
    QVERIFY(eventOrder::postedDelivered());
    QVERIFY(!spinner->isSpinning());
    stage.addChild(spinner);
    QTRY_VERIFY(spinner->isSpinning());
    spinner->setVisible(false);
    QTRY_VERIFY(!spinner->isSpinning());
    spinner->setVisible(true);
    QTRY_VERIFY(spinner->isSpinning());
    stage.removeChild(spinner);
    QTRY_VERIFY(!spinner->isSpinning());
    delete spinner;
}

QTEST_MAIN(tst_preloader)
#include "tst_preloader.moc"
