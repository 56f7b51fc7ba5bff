#pragma once

#include "ui/dialog/options/UIPopupOptions.h"
#include "ui/dialog/options/UIToastOptions.h"

#include <QString>

#include <memory>

// The look the client's dialogs, notices and forms share: fonts, colours,
// margins and button sizes in design units (× scaleFactor), and the ways a
// pop-up is shown. The controls themselves are made by ControlBuilder.
class DialogStyle
{
public:
    static inline const QString FONT = QStringLiteral("_sans");

    static constexpr quint32 WHITE = 0xFFFFFF;
    static constexpr quint32 BLACK = 0x000000;
    // Titles and plain text on a light dialog.
    static constexpr quint32 TEXT_COLOR = 0x1D2B3A;
    // Times, prices and the captions of outlined buttons.
    static constexpr quint32 ACCENT_COLOR = 0x1D5D7A;
    // What the user types into the sign-in forms.
    static constexpr quint32 FIELD_COLOR = 0x1B2A3A;

    // Skins.
    static inline const QString FILLED_BUTTON = QStringLiteral("btn_dialog_fill");
    static inline const QString OUTLINED_BUTTON = QStringLiteral("btn_dialog_outline");
    static inline const QString BLUE_BUTTON = QStringLiteral("btn_blue");
    static inline const QString FIELD = QStringLiteral("input_bg");
    static inline const QString BACKGROUND = QStringLiteral("dialog_bg");

    // A dialog's content keeps this far from its background's edges.
    static constexpr double MARGIN = 28;
    // The buttons of dialogs and of the alert.
    static constexpr double BUTTON_HEIGHT = 40;
    // A dialog's buttons, side by side under its content.
    static constexpr double BUTTON_WIDTH = 250;
    static constexpr double BUTTONS_GAP = 20;
    // Between a dialog's message and its buttons.
    static constexpr double MESSAGE_GAP = 20;
    // A list of choices or prices in a dialog: each row its check box at the
    // left, padded above and below.
    static constexpr double ROW_WIDTH = 506;
    static constexpr unsigned ROW_ICON_WIDTH = 32;
    static constexpr unsigned ROW_PADDING = 6;
    // A dialog or the alert keeps this far from the screen's top and bottom
    // edges.
    static constexpr double SCREEN_EDGE = 10;
    static constexpr unsigned BUTTON_TEXT_SIZE = 18;
    static constexpr int TEXT_SIZE = 18;
    static constexpr int TITLE_SIZE = 22;

    // The sign-in and registration forms.
    static constexpr unsigned FIELD_TEXT_SIZE = 15;
    static constexpr unsigned FORM_BUTTON_TEXT_SIZE = 16;
    static constexpr unsigned LINK_TEXT_SIZE = 14;
    static constexpr unsigned START_BUTTON_TEXT_SIZE = 22;

    // The height a dialog's list may take so that the dialog, its margins and
    // its buttons under the list included, stays on the screen it is scaled to.
    static double roomForList();

    // Pop-up shades: the video stays in view under a clear one.
    // A button that waits for what it asked for: seen, but not to be pressed again.
    static constexpr double WAITING_ALPHA = 0.5;
    static constexpr double CLEAR_SHADE = 0;
    static constexpr double DARK_SHADE = 0.7;

    // Over the whole screen, the content placed by its own size. The three ways
    // a pop-up is shown:
    // a dialog that must be answered: a tap on the shade does nothing;
    static UIPopupOptions modalDialog(double shade);
    // a dialog opened from the tools: a tap beside it closes it;
    static UIPopupOptions toolDialog();
    // a service notice instead of the sign-in form, which stands until the
    // service lets it go.
    static UIPopupOptions notice();

    // A toast on the fishing screen: the dialog background behind the text, at
    // most TOAST_WIDTH wide, centred on the screen, scaled by scaleFactor, shown
    // for delayMs.
    static constexpr unsigned TOAST_WIDTH = 400;
    static constexpr unsigned TOAST_DELAY = 1500;
    static std::shared_ptr<UIToastOptions> toast(unsigned delayMs = TOAST_DELAY);
};
