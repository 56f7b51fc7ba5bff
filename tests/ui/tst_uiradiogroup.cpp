/*
 * Checks a group of radio items: which one is selected, how they are stacked, and how an item lays
 * out its icon and labels. Items are built by the small helpers below and handed to a group, which
 * places them one under another and reports the value of the selected one through result().
 * Selection is driven either by activateFirstElement() or by taps sent through a stage. Sizes rest
 * on two test pictures with known proportions.
 */
#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "platform/display/Stage.h"
#include "ui/text/UILabel.h"
#include "ui/toggle/UIRadioGroup.h"
#include "ui/toggle/UIRadioItem.h"

#include "StagePoints.h"

#include <QTest>

namespace {

// Test pictures of the UI tests: 64 x 48 and 32 x 32, two states each.
const QString WIDE_ICON = QStringLiteral("test_icon_wide");
const QString SQUARE_ICON = QStringLiteral("test_icon_square");

UILabel* label(const QString& text)
{
    return new UILabel(text, 0x222222, 13, QStringLiteral("_sans"), false);
}

// The value doubles as the label text. The default options give a 32 wide icon with 6 above and
// below it; the 0 in second place leaves the icon's height to follow the picture, so a square icon
// makes the item 44 high.
UIRadioItem* item(const QString& value,
                  const UIRadioButtonOptions& options = UIRadioButtonOptions(32, 0, 0, 0, 6, 6))
{
    return new UIRadioItem(QStringLiteral("radio_item_bg"), SQUARE_ICON, {label(value)}, value,
                           options);
}

} // namespace

class tst_uiradiogroup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testPicturesArePresent();
    void resultEmptyBeforeAnyChoice();
    void firstActivation();
    void taps_data();
    void taps();
    void tapOutsideItemsIsIgnored();
    void listAppends();
    void itemPositions_data();
    void itemPositions();
    void iconHeightFollowsAspect();
    void defaultOptions();
    void secondLabelStaysRightAligned();
};

// Runs first, as Qt Test keeps the declared order. If a picture is absent, this failure explains
// the size failures that follow.
void tst_uiradiogroup::testPicturesArePresent()
{
    QCOMPARE(Art::stateCount(WIDE_ICON), 2);
    QCOMPARE(Art::stateCount(SQUARE_ICON), 2);
}

// Activating the first element of an empty group does nothing and is not remembered: items added
// later start out unselected.
void tst_uiradiogroup::resultEmptyBeforeAnyChoice()
{
    UIRadioGroup group;
    group.activateFirstElement();
    QCOMPARE(group.result(), QString());
    group.setList({item(QStringLiteral("worm")), item(QStringLiteral("maggot"))});
    QCOMPARE(group.result(), QString());
    QVERIFY(!group.selectedItem());
}

void tst_uiradiogroup::firstActivation()
{
    UIRadioGroup group;
    UIRadioItem* first = item(QStringLiteral("worm"));
    UIRadioItem* second = item(QStringLiteral("maggot"));
    group.setList({first, second});
    group.activateFirstElement();
    QCOMPARE(group.result(), QStringLiteral("worm"));
    QVERIFY(first->isActive());
    QVERIFY(!second->isActive());
}

// The rows give item indexes in tap order, then the expected value and the index of the one active
// item. The repeated taps show that tapping a selected item does not deselect it.
void tst_uiradiogroup::taps_data()
{
    QTest::addColumn<QList<int>>("tapped");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("active");
    QTest::newRow("second item") << QList<int>{1} << QStringLiteral("maggot") << 1;
    QTest::newRow("second, then third") << QList<int>{1, 2} << QStringLiteral("corn") << 2;
    QTest::newRow("back to the first") << QList<int>{2, 0} << QStringLiteral("worm") << 0;
    QTest::newRow("second tap on the selected item")
        << QList<int>{1, 1} << QStringLiteral("maggot") << 1;
    QTest::newRow("tap on the first, already selected")
        << QList<int>{0} << QStringLiteral("worm") << 0;
}

void tst_uiradiogroup::taps()
{
    QFETCH(QList<int>, tapped);
    QFETCH(QString, result);
    QFETCH(int, active);
    Stage stage(800, 480);
    auto* group = new UIRadioGroup(4);
    std::vector<UIRadioItem*> items{item(QStringLiteral("worm")), item(QStringLiteral("maggot")),
                                    item(QStringLiteral("corn"))};
    group->setList({items[0], items[1], items[2]});
    group->setPos(120, 60);
    stage.addChild(group);
    // Selects "worm" up front, so each row also shows whether the earlier selection is given up.
    group->activateFirstElement();

    for (int i : tapped)
        stage.tapAt(centreOf(items[size_t(i)]));
    QCOMPARE(group->result(), result);
    // Checks all three items, since result() alone would not show a second item left active.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(items[size_t(i)]->isActive(), i == active);
}

void tst_uiradiogroup::tapOutsideItemsIsIgnored()
{
    Stage stage(800, 480);
    auto* group = new UIRadioGroup;
    group->add(item(QStringLiteral("worm")));
    stage.addChild(group);
    stage.tapAt(QPointF(700, 400));
    QCOMPARE(group->result(), QString());
}

// setList() adds to what is there instead of replacing it, and an empty list changes nothing. The
// third item's top is 88, below two items of 44, so items from separate calls are stacked
// together.
void tst_uiradiogroup::listAppends()
{
    UIRadioGroup group;
    group.setList({item(QStringLiteral("a")), item(QStringLiteral("b"))});
    group.setList({item(QStringLiteral("c"))});
    group.setList({});
    QCOMPARE(int(group.items().size()), 3);
    QStringList values;
    for (IRadio* r : group.items())
        values << r->value();
    QCOMPARE(values, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(group.items()[2]->displayObject()->y(), 88.0);
}

// An item's top is its index times the item height plus the gap: with a gap of 5, the third is at
// 2 * (44 + 5) = 98.
void tst_uiradiogroup::itemPositions_data()
{
    QTest::addColumn<unsigned>("gap");
    QTest::addColumn<QList<double>>("tops");
    QTest::newRow("no gap") << 0u << QList<double>{0, 44, 88};
    QTest::newRow("gap 5") << 5u << QList<double>{0, 49, 98};
}

void tst_uiradiogroup::itemPositions()
{
    QFETCH(unsigned, gap);
    QFETCH(QList<double>, tops);
    UIRadioGroup group(gap);
    for (int i = 0; i < 3; ++i) {
        UIRadioItem* it = item(QString::number(i));
        // 6 + a 32-high icon + 6, the label being lower than the icon.
        QCOMPARE(it->height(), 44.0);
        QCOMPARE(it->x(), 0.0);
        group.add(it);
    }
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(group.items()[size_t(i)]->displayObject()->x(), 0.0);
        QCOMPARE(group.items()[size_t(i)]->displayObject()->y(), tops[i]);
    }
}

// With no height given, the 64 x 48 picture at width 32 becomes 32 * 48 / 64 = 24 high. A given
// height of 40 wins over the proportions.
void tst_uiradiogroup::iconHeightFollowsAspect()
{
    UIRadioItem wide(QStringLiteral("radio_item_bg"), WIDE_ICON, {label(QStringLiteral("deep"))},
                     QStringLiteral("deep"), UIRadioButtonOptions(32));
    QCOMPARE(wide.icon()->width(), 32.0);
    QCOMPARE(wide.icon()->height(), 24.0);
    UIRadioItem forced(QStringLiteral("radio_item_bg"), WIDE_ICON, {label(QStringLiteral("deep"))},
                       QStringLiteral("deep"), UIRadioButtonOptions(32, 40));
    QCOMPARE(forced.icon()->height(), 40.0);
}

// Without options the icon is 20 wide at the left edge and the label starts at 30. The centred
// positions are rounded down to whole pixels.
void tst_uiradiogroup::defaultOptions()
{
    UIRadioItem plain(QStringLiteral("radio_item_bg"), SQUARE_ICON, {label(QStringLiteral("lure"))},
                      QStringLiteral("lure"));
    QCOMPARE(plain.icon()->width(), 20.0);
    QCOMPARE(plain.icon()->x(), 0.0);
    QCOMPARE(plain.labels()[0]->x(), 30.0);
    // Icon and label centred in the background's height.
    const double h = plain.mc()->height();
    QCOMPARE(plain.icon()->y(), std::floor((h - 20) / 2));
    QCOMPARE(plain.labels()[0]->y(), std::floor((h - plain.labels()[0]->height()) / 2));
}

// The second label is held by its right edge, 12 in from the background's right side. Widening the
// item to 320 must therefore move the label so that it ends at 308.
void tst_uiradiogroup::secondLabelStaysRightAligned()
{
    UIRadioItem priced(QStringLiteral("radio_item_bg"), SQUARE_ICON,
                       {label(QStringLiteral("30 minutes")), label(QStringLiteral("100 VSC"))},
                       QStringLiteral("30"), UIRadioButtonOptions(24, 0, 8, 12, 6, 6));
    UILabel* price = priced.labels()[1];
    QCOMPARE(price->x() + price->width(), priced.mc()->width() - 12);
    priced.setWidth(320);
    QCOMPARE(priced.mc()->width(), 320.0);
    QCOMPARE(price->x() + price->width(), 308.0);
    QCOMPARE(price->y(), priced.labels()[0]->y());
    // A new height centres the icon again: the square icon is 24 high here, so its y becomes (60 -
    // 24) / 2 = 18.
    priced.setHeight(60);
    QCOMPARE(priced.icon()->y(), std::floor((60 - priced.icon()->height()) / 2));
}

QTEST_MAIN(tst_uiradiogroup)
#include "tst_uiradiogroup.moc"
