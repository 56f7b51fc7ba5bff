/*
 * Draws sample screens of the control kit off screen and judges the result by its pixels and item
 * bounds. The data rows pair two screen sizes with four scene names. For each row render() first
 * writes the AppConfig globals, because sf() reads the scale from them whenever a control is
 * placed, then builds the control screen and lays the dialog, alert or toasts of the scene over
 * it. The finished image is compared with that of backdrop(), which must draw the same background
 * on a stage of its own.
 */
#include "app/view/dialog/Alert.h"
#include "config/AppConfig.h"
#include "platform/art/Art.h"
#include "platform/art/Picture.h"
#include "platform/art/Preloader.h"
#include "platform/display/Stage.h"
#include "ui/buttons/UIButton.h"
#include "ui/buttons/options/UIInputOptions.h"
#include "ui/dialog/PopUpContent.h"
#include "ui/dialog/PopUpView.h"
#include "ui/dialog/ToastView.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"
#include "ui/text/UITextArea.h"
#include "ui/toggle/UIRadioGroup.h"
#include "ui/toggle/UIRadioItem.h"

#include <QGraphicsScene>
#include <QKeyEvent>
#include <QTest>

#include "ReviewScreens.h"

// Renders every control and overlay of the kit at the phone sizes the client is
// laid out for. Each scene must be drawn (it differs from the bare backdrop in
// a good part of the screen) and nothing may stand outside the screen. With
// VESSARA_SCREENS set, the pictures are written there for review by eye
// (gallery_*.png).
namespace {

// Read afresh at each call, so the value is whatever render() wrote last. Controls placed before
// that write would get the scale of the previous row.
double sf()
{
    return AppConfig::scaleFactor;
}

// Size first, then the scale, then the place: the order screens follow.
template <typename T>
T* place(DisplayObject* parent, T* control, double x, double y, double w = -1, double h = -1)
{
    // A negative width or height means the control keeps the size it gives itself. Sizes are set
    // unscaled: a button 180 wide covers 202.5 pixels at a scale of 1.125.
    if (w >= 0)
        control->setWidth(w);
    if (h >= 0)
        control->setHeight(h);
    control->setScaleX(sf());
    control->setScaleY(sf());
    // Places are given in the coordinates of an 800x480 screen, so x = 240 becomes 270 at a scale
    // of 1.125.
    control->setPos(x * sf(), y * sf());
    parent->addChild(control);
    // Returned so that a caller can go on with a control that is already in the tree, as the
    // password field needs before it can take the focus.
    return control;
}

UILabel* text(const QString& s, quint32 color = 0xe8f1f5, int size = 15, bool bold = false)
{
    return new UILabel(s, color, size, QStringLiteral("_sans"), false, bold);
}

// Builds new options at every call, so buttons that get their caption style here share no options
// object.
std::shared_ptr<UIButtonOptions> whiteCaption(unsigned size = 16)
{
    auto o = std::make_shared<UIButtonOptions>(QStringLiteral("_sans"), 0xffffff, size);
    o->bold = true;
    return o;
}

// Sends one key press for each character straight to the scene, with no release. The key code is 0
// and only the text is filled in, so the receiver has to read the event's text. sendEvent()
// delivers at once: when this returns, the whole string has been handled. Some control must hold
// the stage's keyboard focus beforehand.
void type(Stage& stage, const QString& s)
{
    for (const QChar c : s) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(stage.scene(), &press);
    }
}

// Gives the item one label, or two when there is a price. An empty price adds no label at all
// rather than an empty one.
UIRadioItem* radio(const QString& name, const QString& price, const QString& value)
{
    std::vector<UILabel*> labels{text(name, 0x1d2b3a, 15)};
    if (!price.isEmpty())
        labels.push_back(text(price, 0x1d5d7a, 15, true));
    return new UIRadioItem(QStringLiteral("radio_item_bg"), QStringLiteral("checkbox"), labels,
                           value, UIRadioButtonOptions(22, 0, 10, 12, 8, 8));
}

// A dialog like the fishing screen's: a title, a choice and two buttons.
class SampleDialog : public PopUpContent
{
public:
    // Laid out from the top down in unscaled units. The background is added first, to lie under
    // the rest, but sized last, because its height depends on that of the radio group.
    SampleDialog()
    {
        const double w = 360;
        auto* bg = new UIContainer(QStringLiteral("dialog_bg"));
        addChild(bg);
        auto* title = text(QStringLiteral("Choose the bait"), 0x1d2b3a, 20, true);
        // Centred by halving the room the title leaves: a title 160 wide would start at 100.
        title->setPos(UIContainer::integerHalf(w - title->width()), 18);
        addChild(title);
        auto* group = new UIRadioGroup(6);
        group->setList({radio(QStringLiteral("Worm"), QString(), QStringLiteral("worm")),
                        radio(QStringLiteral("Maggot"), QString(), QStringLiteral("maggot")),
                        radio(QStringLiteral("Sweet corn"), QString(), QStringLiteral("corn"))});
        // The items are widened before the group's height is read below. 300 is the dialog's width
        // of 360 less a margin of 30 on both sides.
        for (IRadio* item : group->items())
            item->displayObject()->setWidth(300);
        group->activateFirstElement();
        group->setPos(30, 60);
        addChild(group);
        // The buttons follow the group at a gap of 18. A group 120 high would put them at 198, and
        // the background would then end at 198 + 40 + 22 = 260.
        const double buttonsY = 60 + group->height() + 18;
        auto* cancel =
            new UIButton(QStringLiteral("btn_dialog_outline"), QStringLiteral("Cancel"),
                         std::make_shared<UIButtonOptions>(QStringLiteral("_sans"), 0x1d5d7a, 16));
        cancel->setWidth(140);
        cancel->setHeight(40);
        cancel->setPos(30, buttonsY);
        addChild(cancel);
        auto* ok = new UIButton(QStringLiteral("btn_dialog_fill"), QStringLiteral("Order"),
                                whiteCaption());
        ok->setWidth(140);
        ok->setHeight(40);
        // Starts at 190, while the other button ends at 170, which leaves 20 between them and the
        // same margin of 30 at the right edge.
        ok->setPos(w - 30 - 140, buttonsY);
        addChild(ok);
        bg->setWidth(w);
        bg->setHeight(buttonsY + 40 + 22);
        // The dialog is handed to PopUpView::show() and does not pass through place(), so it has
        // to apply the scale itself.
        setScaleX(sf());
        setScaleY(sf());
    }
};

} // namespace

class tst_gallery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void render_data();
    void render();

private:
    void buildControls(Stage& stage);
    static QImage backdrop(const QSize& screen);
};

// Must treat the picture as buildControls() does, with the same name and the same stretch to the
// full screen. Otherwise pixels that hold no control would count as drawn.
QImage tst_gallery::backdrop(const QSize& screen)
{
    Stage stage(screen.width(), screen.height());
    // Without the picture both this stage and the tested one go without it, so the comparison
    // still sets like against like.
    if (Picture* bg = Art::create(QStringLiteral("bg"))) {
        bg->setWidth(screen.width());
        bg->setHeight(screen.height());
        stage.addChild(bg);
    }
    return stage.render();
}

void tst_gallery::render_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QString>("scene");
    // Gives eight rows, named like "popup 960x540". The two sizes differ in proportion: at 960x540
    // the scaled 800-wide layout covers 900 pixels and leaves 60 free on the right.
    for (const QSize& s : {QSize(800, 480), QSize(960, 540)})
        for (const char* scene : {"controls", "popup", "alert_over_popup", "toasts"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2x%3")
                                         .arg(QLatin1String(scene))
                                         .arg(s.width())
                                         .arg(s.height())))
                << s << QString::fromLatin1(scene);
}

// Expects AppConfig::scaleFactor to be set for this stage already. The controls stand in three
// columns, starting at 24, 240 and 530 in unscaled units.
void tst_gallery::buildControls(Stage& stage)
{
    // One container holds the backdrop and all the controls, so they are a single child of the
    // stage and overlays shown on the stage later lie above them together.
    auto* screen = new DisplayObject;
    stage.addChild(screen);
    if (Picture* bg = Art::create(QStringLiteral("bg"))) {
        // Sized from the stage, not through place(), because it must fill the whole screen,
        // including the part the scaled layout leaves free.
        bg->setWidth(stage.stageWidth());
        bg->setHeight(stage.stageHeight());
        screen->addChild(bg);
    }

    place(screen, text(QStringLiteral("Buttons"), 0xe8f1f5, 13, true), 24, 14);
    place(screen,
          new UIButton(QStringLiteral("btn_blue"), QStringLiteral("Sign in"), whiteCaption()), 24,
          36, 180, 44);
    place(screen,
          new UIButton(QStringLiteral("btn_blue"), QStringLiteral("Caption too long for it"),
                       whiteCaption()),
          24, 90, 180, 44);
    auto link = std::make_shared<UIButtonOptions>(QStringLiteral("_sans"), 0xbfe3f0, 15);
    link->paddingWidth = 0;
    // No size is passed, so the link keeps the one it takes by itself.
    auto* reg =
        place(screen, new UIButton(QStringLiteral("empty"), QStringLiteral("Registration"), link),
              24, 146);
    reg->setUnderline(true);
    place(screen, new UIButton(QStringLiteral("icon_vk")), 24, 186, 44, 44);
    place(screen, new UIButton(QStringLiteral("icon_ok")), 76, 186, 44, 44);
    place(screen, new UIButton(QStringLiteral("icon_fb")), 128, 186, 44, 44);

    place(screen, text(QStringLiteral("Inputs"), 0xe8f1f5, 13, true), 240, 14);
    auto inputOptions = std::make_shared<UIInputOptions>(QStringLiteral("_sans"), 0x1d2b3a, 17);
    place(screen,
          new UIInputField(QStringLiteral("input_bg"), QStringLiteral("Login"), inputOptions), 240,
          36, 260, 44);
    auto* password = place(
        screen,
        new UIInputField(QStringLiteral("input_bg"), QStringLiteral("Password"), inputOptions), 240,
        90, 260, 44);
    // Typed keys go to the holder of the stage's focus, so the field must be on the stage and
    // focused before type() runs. The focus is given up afterwards, so that no field holds the
    // keyboard while the rest is built and drawn.
    password->setDisplayAsPassword(true);
    password->setFocus(&stage);
    type(stage, QStringLiteral("fisher2026"));
    stage.setKeyboardFocus(nullptr);
    auto* chatInput =
        place(screen, new UIInputField(QStringLiteral("input_bg"), QString(), inputOptions), 240,
              144, 260, 36);
    chatInput->setLabel(QStringLiteral("Good morning, everyone!"));

    auto areaOptions = std::make_shared<UIInputOptions>(QStringLiteral("_sans"), 0xe8f1f5, 14);
    auto* log = place(screen, new UITextArea(QStringLiteral("chat_bg"), QString(), areaOptions),
                      240, 192, 260, 120);
    log->setHtmlText(QStringLiteral(
        "<b>Operator:</b> the pond opens at six.<br><b>Anna:</b> caught a "
        "carp of four kilos!<br><b>Ivan:</b> which bait?<br><b>Anna:</b> sweet corn."));
    // The furthest scroll position depends on the text, so it is asked for only after the text is
    // set. The log then shows its last lines.
    log->tfield()->setScrollV(log->tfield()->maxScrollV());

    place(screen, text(QStringLiteral("Choices"), 0xe8f1f5, 13, true), 530, 14);
    auto* single = new UIRadioGroup(4);
    single->setList({radio(QStringLiteral("Worm"), QString(), QStringLiteral("worm")),
                     radio(QStringLiteral("Maggot"), QString(), QStringLiteral("maggot"))});
    single->activateFirstElement();
    place(screen, single, 530, 36);
    auto* priced = new UIRadioGroup(4);
    priced->setList(
        {radio(QStringLiteral("30 minutes"), QStringLiteral("50 VSC"), QStringLiteral("30")),
         radio(QStringLiteral("1 hour"), QStringLiteral("90 VSC"), QStringLiteral("60")),
         radio(QStringLiteral("2 hours"), QStringLiteral("160 VSC"), QStringLiteral("120"))});
    // Widened to 240 so that the name and the price have room in one row. From 530 this ends at
    // 770, within the 800 of the layout.
    for (IRadio* item : priced->items())
        item->displayObject()->setWidth(240);
    priced->activateFirstElement();
    place(screen, priced, 530, 136);

    auto* rich = text(QString());
    rich->setHtmlText(QStringLiteral("Balance: <b>1 250</b> <i>VSC</i>"));
    place(screen, rich, 530, 300);
    auto* spinner = new Preloader;
    place(screen, spinner, 740, 420);
}

void tst_gallery::render()
{
    QFETCH(QSize, screen);
    QFETCH(QString, scene);
    AppConfig::appWidth = screen.width();
    AppConfig::appHeight = screen.height();
    // The smaller ratio wins, so the layout fits both ways: 960/800 is 1.2 and 540/480 is 1.125,
    // which gives 1.125. At 800x480 it is exactly 1.
    AppConfig::scaleFactor = std::min(screen.width() / 800.0, screen.height() / 480.0);

    Stage stage(screen.width(), screen.height());
    buildControls(stage);
    UIPopupOptions popupOptions(unsigned(screen.width()), unsigned(screen.height()));
    popupOptions.pivotCenter = false;
    if (scene != QLatin1String("controls") && scene != QLatin1String("toasts"))
        PopUpView::show(&stage, new SampleDialog, popupOptions);
    // This scene also passes the condition above, so the dialog is already open when the alert
    // comes up.
    if (scene == QLatin1String("alert_over_popup"))
        Alert::show(QStringLiteral(
                        "Not enough coins on your balance to buy this time. Top up and try again."),
                    &stage, QStringLiteral("_sans"));
    if (scene == QLatin1String("toasts")) {
        auto first = std::make_shared<UIToastOptions>(QStringLiteral("toast_bg"), 260,
                                                      screen.width(), screen.height(), 60000);
        first->fontFamily = QStringLiteral("_sans");
        first->color = 0x1d2b3a;
        // Toasts do not go through place() either, so the scale travels in their options.
        first->scaleFactor = sf();
        ToastView::show(&stage, QStringLiteral("Ground-bait ordered."), first);
        // A copy of the options, not a second pointer to them: the new container height, 720 for a
        // screen of 480 and 810 for one of 540, must not reach the first toast.
        auto second = std::make_shared<UIToastOptions>(*first);
        second->containerHeight = unsigned(screen.height() * 1.5);
        ToastView::show(
            &stage,
            QStringLiteral("The operator has been called and will come to your rod shortly."),
            second);
    }
    const QImage image = stage.render();
    // Both images must have the size of the screen before the loop below reads them at the same
    // coordinates.
    QCOMPARE(image.size(), screen);
    const QImage bare = backdrop(screen);
    QCOMPARE(bare.size(), screen);
    qint64 drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += image.pixel(x, y) != bare.pixel(x, y);
    // The division drops the fraction, so 4.9% counts as 4 and fails. At 800x480 at least 19200 of
    // the 384000 pixels have to differ.
    const qint64 share = drawn * 100 / (qint64(screen.width()) * screen.height());
    QVERIFY2(share >= 5, qPrintable(QStringLiteral("only %1% of the screen drawn").arg(share)));
    // Taken from the bounds of the items and not from the image, which is cut off at the screen's
    // edge and could not show what stands outside.
    const QRectF all = stage.scene()->itemsBoundingRect();

    // One pixel of slack on each side, so that a fractional edge left by the scaling does not
    // fail: at 800x480 anything from -1 to 801 across is accepted.
    const QRectF inside = QRectF(QPointF(0, 0), QSizeF(screen)).adjusted(-1, -1, 1, 1);
    QVERIFY2(inside.contains(all), qPrintable(QStringLiteral("drawn at %1,%2 %3x%4")
                                                  .arg(all.x())
                                                  .arg(all.y())
                                                  .arg(all.width())
                                                  .arg(all.height())));
    if (!ReviewScreens::folder().isEmpty())
        QVERIFY(ReviewScreens::save(stage, QStringLiteral("gallery_") + scene, screen));

    // The alert and the pop-up are reached through static calls, not through this stage. They are
    // closed while the local stage still exists and before the next row starts. Most scenes have
    // no alert here, so closing must also work with none open.
    Alert::close();
    if (PopUpView* open = PopUpView::openPopUp())
        open->close();
}

QTEST_MAIN(tst_gallery)
#include "tst_gallery.moc"
