#pragma once

#include "ui/text/UIInputField.h"

// A multi-line, word-wrapped text box built like the input field: the chat's
// message log. Its text box starts half the vertical padding below the top and
// reaches down to the laid-out height; it scrolls through its input label's
// scrollV. The native line editor holds one line only, so a text area shows its
// text but takes no typing.
class UITextArea : public UIInputField
{
    Q_OBJECT
public:
    UITextArea(const QString& skinName, const QString& placeholderText = QString(),
               std::shared_ptr<UIButtonOptions> options = nullptr, DisplayObject* parent = nullptr);

    QString htmlText() const;
    // Laid over by the label's own format, like any label text.
    void setHtmlText(const QString& html);

protected:
    void initLabel() override;
    void measureComponentHeight(double h) override;
};
