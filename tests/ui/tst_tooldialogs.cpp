/*
 * Runs one table of expectations over three tool dialogs and drives them as a user would, by
 * tapping points on a Stage. Each table row carries a factory, so a test builds its own dialog,
 * puts it on the stage and watches the dialog's signals through spies attached before the tap. The
 * layout and dictionary tests need no taps and read a dialog that was never put on the stage. The
 * configuration, the texts and the stage are set afresh before each test.
 */
#include "app/events/DialogEvent.h"
#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/view/dialog/BaitDialog.h"
#include "app/view/dialog/ChangeDeepDialog.h"
#include "app/view/dialog/OperatorDialog.h"
#include "config/AppConfig.h"
#include "platform/display/Stage.h"
#include "ui/buttons/UIButton.h"
#include "ui/interfaces/IRadio.h"
#include "ui/text/UILabel.h"
#include "ui/toggle/UIRadioGroup.h"
#include "ui/toggle/UIRadioItem.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using Make = std::function<ToolDialog*()>;

// Maps through whatever scaling the object sits under, so the result is in the coordinates that
// Stage::tapAt() is given.
QRectF sceneRect(const DisplayObject* o)
{
    return o->mapRectToScene(o->localBounds());
}

QJsonObject threeBaits()
{
    return QJsonObject{
        {"result", true},
        {"baits", QJsonArray{QJsonObject{{"id", 1}, {"name", "Червь"}, {"price", 5}},
                             QJsonObject{{"id", 2}, {"name", "Мотыль"}, {"price", 5}},
                             QJsonObject{{"id", 3}, {"name", "Кукуруза"}, {"price", 3}}}}};
}

// Reads the first label of each row. The cast is unchecked, so it relies on the group holding
// UIRadioItem rows with at least one label.
QStringList texts(ToolDialog* dialog)
{
    QStringList out;
    for (IRadio* item : dialog->group()->items())
        out << static_cast<UIRadioItem*>(item)->labels().front()->text();
    return out;
}

QStringList values(ToolDialog* dialog)
{
    QStringList out;
    for (IRadio* item : dialog->group()->items())
        out << item->value();
    return out;
}

} // namespace

// QTest keeps column values in a QVariant, so the factory type must be known to the meta-type
// system before it can be a column.
Q_DECLARE_METATYPE(Make)

// The three dialogs of the tools panel: their choices, what confirming and
// cancelling report, and their shared form.
class tst_tooldialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<Stage> stage;

    void tap(const DisplayObject* o) { stage->tapAt(sceneRect(o).center()); }

    // Feeds several tests from one table; a test fetches the columns it needs and ignores the
    // rest. Texts and values pair up by position.
    static void rows()
    {
        QTest::addColumn<Make>("make");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("confirm");

        QTest::newRow("depth") << Make([] { return new ChangeDeepDialog; }) << "changeDeep"
                               << QStringList{"Увеличить глубину", "Уменьшить глубину"}
                               << QStringList{"less", "more"} << "Изменить";
        QTest::newRow("operator") << Make([] { return new OperatorDialog; }) << "operatorCall"
                                  << QStringList{"Запуталась леска", "Обратить внимание"}
                                  << QStringList{"tangled", "attention"} << "Изменить";
        QTest::newRow("bait") << Make([] { return new BaitDialog(threeBaits()); }) << "bait"
                              << QStringList{"Червь", "Мотыль", "Кукуруза"}
                              << QStringList{"1", "2", "3"} << "Насадить";
    }

    // Puts the dialog on the stage, without which a tap could not reach its buttons.
    ToolDialog* show(const Make& make)
    {
        ToolDialog* dialog = make();
        stage->addChild(dialog);
        return dialog;
    }

private Q_SLOTS:
    // Lets QSignalSpy record the event argument, which the tests read back with
    // value<DialogEvent>().
    void initTestCase() { qRegisterMetaType<DialogEvent>(); }

    void init()
    {
        // Texts merged by one test would otherwise still name the choices in the next.
        LangObj::reset();
        AppConfig::appWidth = 800;
        AppConfig::appHeight = 480;
        AppConfig::scaleFactor = 1;
        stage = std::make_unique<Stage>(800, 480);
    }

    void cleanup() { stage.reset(); }

    void untouchedOrdersTheFirst_data() { rows(); }
    // Opened with the first choice taken; confirming at once orders it.
    void untouchedOrdersTheFirst()
    {
        QFETCH(Make, make);
        QFETCH(QString, type);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, values);
        QFETCH(QString, confirm);
        ToolDialog* dialog = show(make);
        // The fetched locals hide the helper functions of the same names, hence the leading
        // colons.
        QCOMPARE(::texts(dialog), texts);
        QCOMPARE(::values(dialog), values);
        QCOMPARE(dialog->confirmButton()->label(), confirm);
        QCOMPARE(dialog->cancelButton()->label(), QStringLiteral("Отменить"));
        const auto& items = dialog->group()->items();
        QVERIFY(static_cast<UIRadioItem*>(items[0])->isActive());
        QVERIFY(!static_cast<UIRadioItem*>(items[1])->isActive());

        QSignalSpy events(dialog, &ToolDialog::dialogEvent);
        QSignalSpy closing(dialog, &PopUpContent::contentClosed);
        tap(dialog->confirmButton());
        QCOMPARE(events.size(), 1);
        // The first index picks the emission, the second its argument.
        const auto event = events.at(0).at(0).value<DialogEvent>();
        QCOMPARE(event.type, type);
        QCOMPARE(event.result, values.first());
        // It waits for its owner to close it, and orders nothing twice.
        QCOMPARE(closing.size(), 0);
        // The dialog is still on the stage here, so this tap lands on the same button; the count
        // must stay at 1.
        tap(dialog->confirmButton());
        QCOMPARE(events.size(), 1);
    }

    void tappedChoiceIsOrdered_data() { rows(); }
    void tappedChoiceIsOrdered()
    {
        QFETCH(Make, make);
        QFETCH(QStringList, values);
        ToolDialog* dialog = show(make);
        // The dialog is enlarged to show that taps still find the rows and buttons when its own
        // units differ from the stage's.
        dialog->setScaleXY(1.2);
        QSignalSpy events(dialog, &ToolDialog::dialogEvent);
        tap(dialog->group()->items()[1]->displayObject());
        // Choosing a row reports nothing by itself; the choice goes out with the confirm tap.
        QCOMPARE(events.size(), 0);
        tap(dialog->confirmButton());
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).at(0).value<DialogEvent>().result, values.at(1));
    }

    void cancelClosesAndOrdersNothing_data() { rows(); }
    void cancelClosesAndOrdersNothing()
    {
        QFETCH(Make, make);
        ToolDialog* dialog = show(make);
        QSignalSpy events(dialog, &ToolDialog::dialogEvent);
        QSignalSpy closing(dialog, &PopUpContent::contentClosed);
        tap(dialog->cancelButton());
        QCOMPARE(closing.size(), 1);
        QCOMPARE(events.size(), 0);
    }

    void form_data() { rows(); }
    // Rows of 506 with a 32-wide box and size-16 dark texts, no gap between
    // them; cancel at the left and confirm at the right under the list.
    void form()
    {
        QFETCH(Make, make);
        // Without a stage the test keeps ownership, and everything is measured in the dialog's own
        // coordinates.
        std::unique_ptr<ToolDialog> dialog(make());
        const QRectF list = dialog->group()->getBounds(dialog.get());
        QCOMPARE(list.topLeft(), QPointF(28, 28));
        QCOMPARE(list.width(), 506.0);
        // Expected row tops run 0, 44, 88, so a gap between rows fails at the second one.
        double y = 0;
        for (IRadio* item : dialog->group()->items()) {
            auto* row = static_cast<UIRadioItem*>(item);
            QCOMPARE(row->y(), y);
            QCOMPARE(row->getBounds(dialog->group()).height(), 44.0);
            QCOMPARE(row->icon()->width(), 32.0);
            QCOMPARE(row->labels().front()->size(), 16);
            QCOMPARE(row->labels().front()->color(), DialogStyle::TEXT_COLOR);
            y += 44;
        }
        const QRectF cancel = dialog->cancelButton()->getBounds(dialog.get());
        const QRectF confirm = dialog->confirmButton()->getBounds(dialog.get());
        // Two buttons of 250 in a list of 506 leave 6 between them: cancel spans 28 to 278,
        // confirm 284 to 534.
        QCOMPARE(cancel.size(), QSizeF(250, 40));
        QCOMPARE(confirm.size(), QSizeF(250, 40));
        QCOMPARE(cancel.left(), list.left());
        QCOMPARE(confirm.right(), list.right());
        QCOMPARE(cancel.top(), list.bottom() + 20);
        QCOMPARE(confirm.top(), cancel.top());
        // Child 0 is the background and must enclose all with a margin of 28. With two rows the
        // list ends at 116, the buttons run from 136 to 176, and the background is 562 by 204.
        QCOMPARE(dialog->getChildAt(0)->getBounds(dialog.get()),
                 QRectF(0, 0, 506 + 56, confirm.bottom() + 28));
    }

    // The service's dictionary names the choices; each keeps its own value.
    void textsFromTheDictionary()
    {
        // Merged before the dialog is built, so that its labels can be taken from these entries.
        LangObj::merge(QJsonObject{{"and_up_depth", "Deeper"},
                                   {"and_down_depth", "Shallower"},
                                   {"and_change_btn", "Change"}});
        ChangeDeepDialog dialog;
        // The parentheses keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(::texts(&dialog), (QStringList{"Deeper", "Shallower"}));
        QCOMPARE(::values(&dialog), (QStringList{"less", "more"}));
        QCOMPARE(dialog.confirmButton()->label(), QStringLiteral("Change"));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(tst_tooldialogs)
#include "tst_tooldialogs.moc"
