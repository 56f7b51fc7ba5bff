/*
 * Makes labels, buttons and fields from the shared style constants and hands them back as plain
 * pointers, attached to a parent only where one was passed in. The dialog and captioned-button
 * makers go through label(), which turns off selection and the mouse. Form parts get their scale
 * here, while dialog parts stay in design units until their dialog is scaled. fitText() works on a
 * label that already has its font and size, because it finds the cut by setting trial texts and
 * measuring the label.
 */
#include "app/view/ControlBuilder.h"

#include "app/layout/ChatLayout.h"
#include "app/layout/DialogStyle.h"
#include "config/AppConfig.h"
#include "layout/CommonLayout.h"
#include "layout/GameLayout.h"
#include "platform/display/DisplayObject.h"
#include "ui/buttons/UIButton.h"
#include "ui/buttons/options/UIButtonOptions.h"
#include "ui/buttons/options/UIInputOptions.h"
#include "ui/text/UIInputField.h"
#include "ui/text/UILabel.h"

#include <memory>

namespace {

// No single line holds more: a longer text is cut before it is ever laid out.
constexpr int LINE_MAX_CHARS = 200;

bool breaksTheLine(QChar c)
{
    // Controls, and the marks that turn the direction of what follows them.
    const char16_t u = c.unicode();
    // Besides control characters these are the direction embeddings, overrides and isolates, and
    // the line and paragraph separators, which are not in the control category.
    return c.category() == QChar::Other_Control || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069) || u == 0x2028 || u == 0x2029;
}

QString cutShort(const QString& line, qsizetype keep)
{
    QString shown = line.left(keep);
    // A character outside the basic plane takes two QChars. A cut between them would leave half a
    // character at the end, so that half goes too.
    if (!shown.isEmpty() && shown.back().isHighSurrogate())
        shown.chop(1);
    // Trimmed before the ellipsis is added, so that no space stands in front of it. With keep at 0
    // the ellipsis is all that remains.
    return shown.trimmed() + QChar(0x2026);
}

} // namespace

UILabel* ControlBuilder::label(const QString& text, quint32 color, int size, bool bold,
                               DisplayObject* parent)
{
    auto* label = new UILabel(text, color, size, DialogStyle::FONT, false, bold);
    label->setSelectable(false);
    label->setMouseEnabled(false);
    if (parent)
        parent->addChild(label);
    return label;
}

UILabel* ControlBuilder::dialogMessage(const QString& text, double width, DisplayObject* parent)
{
    UILabel* message =
        label(QString(), DialogStyle::TEXT_COLOR, DialogStyle::TEXT_SIZE, false, parent);
    // Laid out as a centred block of that width before the text goes in, so
    // that the text wraps there.
    message->setAlign(UILabel::CENTER);
    message->setMultiline(true);
    message->setWidth(width);
    message->setText(text);
    return message;
}

UIButton* ControlBuilder::dialogButton(const QString& skin, const QString& caption,
                                       quint32 captionColor, unsigned captionPadding)
{
    auto options = std::make_shared<UIButtonOptions>(DialogStyle::FONT, captionColor,
                                                     DialogStyle::BUTTON_TEXT_SIZE);
    options->bold = true;
    options->paddingWidth = captionPadding;
    auto* button = new UIButton(skin, caption, options);
    button->setHeight(DialogStyle::BUTTON_HEIGHT);
    return button;
}

UIInputField* ControlBuilder::formField(const QString& placeholder, bool masked)
{
    auto options = std::make_shared<UIInputOptions>(DialogStyle::FONT, DialogStyle::FIELD_COLOR,
                                                    DialogStyle::FIELD_TEXT_SIZE);
    auto* field = new UIInputField(DialogStyle::FIELD, placeholder, options);
    field->setWidth(CommonLayout::BUTTON_WIDTH);
    field->setHeight(CommonLayout::BUTTON_HEIGHT);
    field->setScaleXY(AppConfig::scaleFactor);
    field->setDisplayAsPassword(masked);
    return field;
}

UIButton* ControlBuilder::formButton(const QString& caption, bool columnWidth, unsigned textSize)
{
    // A textSize of 0 stands for the form's usual caption size.
    auto options =
        std::make_shared<UIButtonOptions>(DialogStyle::FONT, DialogStyle::WHITE,
                                          textSize ? textSize : DialogStyle::FORM_BUTTON_TEXT_SIZE);
    auto* button = new UIButton(DialogStyle::BLUE_BUTTON, caption, options);
    if (columnWidth)
        button->setWidth(CommonLayout::BUTTON_WIDTH);
    button->setHeight(CommonLayout::BUTTON_HEIGHT);
    button->setScaleXY(AppConfig::scaleFactor);
    return button;
}

UIButton* ControlBuilder::linkButton(const QString& caption)
{
    auto options = std::make_shared<UIButtonOptions>(DialogStyle::FONT, DialogStyle::WHITE,
                                                     DialogStyle::LINK_TEXT_SIZE);
    // No side padding: the caption starts where the column starts.
    options->paddingWidth = 0;
    auto* button = new UIButton(QStringLiteral("empty"), caption, options);
    button->setScaleXY(AppConfig::scaleFactor);
    return button;
}

void ControlBuilder::fitText(UILabel* label, const QString& text, double maxWidth)
{
    if (!label)
        return;
    // One character more than the limit is enough to tell a longer text from one of exactly
    // LINE_MAX_CHARS, and keeps the work small however much a peer sent. The length is judged
    // after simplified(), which may bring the line back under the limit.
    QString line = text.left(LINE_MAX_CHARS + 1);
    for (QChar& c : line)
        if (breaksTheLine(c))
            c = QLatin1Char(' ');
    line = line.simplified();
    const bool tooLong = line.size() > LINE_MAX_CHARS;
    label->setText(tooLong ? cutShort(line, LINE_MAX_CHARS) : line);
    if (label->width() <= maxWidth)
        return;
    // The longest start of the text that fits with its ellipsis.
    qsizetype fits = 0;
    // Bisection between a length taken to fit and one known not to. For 10 characters of which 6
    // fit, it tries 5 (fits), 7 (too wide) and 6 (fits), then stops with fits at 6 and fails at 7.
    qsizetype fails = line.size();
    while (fails - fits > 1) {
        const qsizetype middle = (fits + fails) / 2;
        label->setText(cutShort(line, middle));
        if (label->width() <= maxWidth)
            fits = middle;
        else
            fails = middle;
    }
    // The last trial may have been one that was too wide, so the best length is set again. If not
    // even one character fits, the label shows the ellipsis alone, whatever its width.
    label->setText(cutShort(line, fits));
}

ControlBuilder::CaptionedButton ControlBuilder::cornerButton(const QString& skin,
                                                             const QString& caption, int rowsUp)
{
    using L = ChatLayout;
    CaptionedButton made;
    made.group = new DisplayObject();
    made.button = new UIButton(skin);
    made.button->setWidth(GameLayout::TOOLBUTTON_WIDTH);
    made.button->setHeight(GameLayout::TOOLBUTTON_WIDTH);
    made.group->addChild(made.button);
    made.caption = label(caption, L::CAPTION_COLOR, L::CAPTION_SIZE, false, made.group);
    // The caption is measured with its text in it, so a wide one gets a negative x and sticks out
    // equally on both sides of the button.
    made.caption->setPos((GameLayout::TOOLBUTTON_WIDTH - made.caption->width()) / 2,
                         GameLayout::TOOLBUTTON_WIDTH + L::CAPTION_GAP);
    const double sf = AppConfig::scaleFactor;
    const double scale = L::SCALE * sf;
    made.group->setScaleXY(scale);
    // The top of the button in row 0, in screen units. The caption is left out of this sum, so it
    // hangs into the room below the button.
    const double lowestTop = AppConfig::appHeight - GameLayout::TOOL_CHATBUTTONY * sf -
                             GameLayout::TOOLBUTTON_WIDTH * scale;
    // One step up the column in the group's own units, made screen units by scale below. With
    // rowsUp at 1 the group stands one such step above the lowest button.
    const double row =
        GameLayout::TOOLBUTTON_WIDTH + L::CAPTION_GAP + made.caption->height() + L::CORNER_ROW_GAP;
    made.group->setPos(AppConfig::startX + GameLayout::TOOL_CHATBUTTONX * sf,
                       lowestTop - rowsUp * row * scale);
    return made;
}
