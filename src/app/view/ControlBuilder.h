#pragma once

#include <QString>

class DisplayObject;
class UIButton;
class UIInputField;
class UILabel;

// The one place the client's texts, buttons and fields are made in the
// client's look (DialogStyle). Sizes are design units: a dialog's parts are
// scaled with the dialog, a form's parts (formField, formButton, linkButton)
// are scaled here by scaleFactor, as they stand on the screen by themselves.
class ControlBuilder
{
public:
    // A text that only shows: not selectable, takes no taps. Added to parent
    // when one is given.
    static UILabel* label(const QString& text, quint32 color, int size, bool bold = false,
                          DisplayObject* parent = nullptr);

    // A dialog's message: centred, wrapped to width, in the dialog's text
    // colour and size. Added to parent.
    static UILabel* dialogMessage(const QString& text, double width, DisplayObject* parent);

    // A dialog's button: bold caption, DialogStyle::BUTTON_HEIGHT high, as wide
    // as its caption and captionPadding unless the caller sets a width.
    static UIButton* dialogButton(const QString& skin, const QString& caption, quint32 captionColor,
                                  unsigned captionPadding = 20);

    // A round button of the fishing screen's lower left corner (the chat's,
    // the clip's): the picture `skin` TOOLBUTTON_WIDTH across, its caption
    // centred under it, both in a group of their own at the screen's scale,
    // placed in the corner's column `rowsUp` buttons above the lowest. The
    // caller adds the group and takes the button's taps.
    struct CaptionedButton
    {
        DisplayObject* group = nullptr;
        UIButton* button = nullptr;
        UILabel* caption = nullptr;
    };
    static CaptionedButton cornerButton(const QString& skin, const QString& caption,
                                        int rowsUp = 0);

    // The sign-in forms: a field with its placeholder, a blue button of the
    // form's width (or as wide as its caption), and a text-only link that
    // starts where the form's column starts. All scaled by scaleFactor.
    static UIInputField* formField(const QString& placeholder, bool masked = false);
    static UIButton* formButton(const QString& caption, bool columnWidth = true,
                                unsigned textSize = 0);
    static UIButton* linkButton(const QString& caption);

    // Shows a text that came from a peer on one line of at most maxWidth (the
    // label's own units): line breaks and control characters become spaces,
    // and a text too long is cut short with an ellipsis. Always plain text.
    static void fitText(UILabel* label, const QString& text, double maxWidth);
};
