/*
 * Checks how the root object switches screens, picks a language and sizes its stage. The switching
 * tests hand it states that append to one shared string list, so the order of the entries is the
 * order of the root's calls. The language and geometry tests are tables: each slot ending in _data
 * supplies the rows for the slot of the same name. Results of initConfig() are read from
 * AppConfig's static fields, which outlast a root, so a test builds its own root and calls
 * initConfig() before comparing them.
 */
#include "app/state/IState.h"
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "vessara_android.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A screen that only writes down what the root does with it.
class RecordingState : public IState
{
public:
    RecordingState(QString name, QStringList* log) : _name(std::move(name)), _log(log) {}
    void enter(const QVariant& data) override
    {
        // An invalid QVariant turns into an empty string, so entering without a record logs
        // "a.enter()" and entering with "rod" logs "a.enter(rod)".
        _log->append(_name + QStringLiteral(".enter(") + data.toString() + QLatin1Char(')'));
    }
    void exit() override { _log->append(_name + QStringLiteral(".exit")); }

private:
    QString _name;
    // Borrowed, not owned: the list must outlive each call the root makes on this state, which is
    // why the tests declare it before the root.
    QStringList* _log;
};

} // namespace

class tst_states : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exitRunsBeforeEnter()
    {
        QStringList log;
        vessara_android root(QSize(800, 480), false);
        root.setCurrentState(new RecordingState(QStringLiteral("a"), &log));
        root.setCurrentState(new RecordingState(QStringLiteral("b"), &log));
        // No "b.exit" is expected, since b is still the current state when the log is compared.
        QCOMPARE(log, QStringList({"a.enter()", "a.exit", "b.enter()"}));
    }

    void nullChangesNothingAndKeepsThePendingRecord()
    {
        QStringList log;
        vessara_android root(QSize(800, 480), false);
        auto* a = new RecordingState(QStringLiteral("a"), &log);
        root.setCurrentState(a);
        root.setDataRef(QStringLiteral("rod"));
        // The null must neither exit a nor use up "rod": the log below has a single "a.exit", and
        // the record still reaches b.
        root.setCurrentState(nullptr);
        QCOMPARE(root.currentState(), a);
        root.setCurrentState(new RecordingState(QStringLiteral("b"), &log));
        QCOMPARE(log, QStringList({"a.enter()", "a.exit", "b.enter(rod)"}));
    }

    void aRecordReachesExactlyOneEnter()
    {
        QStringList log;
        vessara_android root(QSize(800, 480), false);
        root.setDataRef(QStringLiteral("user"));
        root.setCurrentState(new RecordingState(QStringLiteral("a"), &log));
        root.setCurrentState(new RecordingState(QStringLiteral("b"), &log));
        QCOMPARE(log, QStringList({"a.enter(user)", "a.exit", "b.enter()"}));
    }

    void theOldStateLivesUntilItsHandlerReturns()
    {
        // A state switches from inside its own handlers; it must not be deleted
        // under its own feet.
        QStringList log;
        vessara_android root(QSize(800, 480), false);
        auto* a = new RecordingState(QStringLiteral("a"), &log);
        // QPointer turns null when the object is destroyed, so the test can watch the state's
        // lifetime without touching freed memory.
        QPointer<IState> alive(a);
        root.setCurrentState(a);
        root.setCurrentState(new RecordingState(QStringLiteral("b"), &log));
        QVERIFY(alive);
        // QTRY_VERIFY keeps the event loop running while it polls, which gives a deferred deletion
        // the chance to happen.
        QTRY_VERIFY(!alive);
    }

    void languageCode_data()
    {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QString>("code");
        // Only the first entry counts, cut at its first hyphen or underscore and put in lower
        // case: "uk-UA" gives "uk" although "ru-RU" follows.
        QTest::newRow("Ukrainian") << QStringList{"uk-UA", "ru-RU"} << "uk";
        QTest::newRow("Russian first") << QStringList{"ru", "en-US"} << "ru";
        QTest::newRow("underscore") << QStringList{"de_AT"} << "de";
        QTest::newRow("script and region") << QStringList{"zh-Hant-TW"} << "zh";
        QTest::newRow("upper case") << QStringList{"RU-ru"} << "ru";
        QTest::newRow("none") << QStringList{} << "";
    }
    void languageCode()
    {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QString, code);
        QCOMPARE(vessara_android::languageCode(uiLanguages), code);
    }

    // --lang: a language the texts come in, whatever the system's is.
    void languageChosenOnPurpose_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("lang");
        QTest::newRow("ru") << "ru"
                            << "ru";
        QTest::newRow("ua") << "ua"
                            << "ua";
        QTest::newRow("uk is ua") << "uk"
                                  << "ua";
        // Surrounding spaces are dropped as well as the case.
        QTest::newRow("en, upper case") << " EN "
                                        << "en";
        QTest::newRow("one the texts do not come in") << "de"
                                                      << "";
        QTest::newRow("nothing") << ""
                                 << "";
    }
    void languageChosenOnPurpose()
    {
        QFETCH(QString, asked);
        QFETCH(QString, lang);
        QCOMPARE(vessara_android::chosenLanguage(asked), lang);
        // A refused language comes back empty, which leaves no choice to carry through
        // initConfig().
        if (lang.isEmpty())
            return;
        // The tests run in the C locale: the system's would be English.
        vessara_android root(QSize(800, 480), false);
        root.chooseLanguage(lang);
        root.initConfig();
        QCOMPARE(AppConfig::lang, lang);
    }

    void geometry_data()
    {
        QTest::addColumn<QSize>("surface");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("scale");
        QTest::newRow("portrait phone") << QSize(480, 800) << 800.0 << 480.0 << 1.0;
        // The longer side becomes the width, and the scale is the smaller of width / 800 and
        // height / 480: here 960 / 800 = 1.2 and 540 / 480 = 1.125, so 1.125.
        QTest::newRow("960x540") << QSize(960, 540) << 960.0 << 540.0 << 1.125;
        QTest::newRow("800x600") << QSize(800, 600) << 800.0 << 600.0 << 1.0;
        QTest::newRow("400x240") << QSize(400, 240) << 400.0 << 240.0 << 0.5;
    }
    void geometry()
    {
        QFETCH(QSize, surface);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(double, scale);
        vessara_android root(surface, false);
        root.initConfig();
        QCOMPARE(AppConfig::appWidth, width);
        QCOMPARE(AppConfig::appHeight, height);
        QCOMPARE(AppConfig::scaleFactor, scale);
        // The stage is laid out in landscape, whatever the device reports.
        QCOMPARE(root.stage()->stageWidth(), int(width));
        QCOMPARE(root.stage()->stageHeight(), int(height));
    }
};

QTEST_MAIN(tst_states)
#include "tst_states.moc"
