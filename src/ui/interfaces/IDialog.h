#pragma once

class IPopUpViewContainer;

// The pop-up as its content sees it.
class IDialog
{
public:
    virtual ~IDialog() = default;
    // Closes the dialog; always returns null, so a caller can clear its reference.
    virtual IDialog* close() = 0;
    // Points the dialog at another content object without changing the display;
    // null leaves the reference as it is.
    virtual void setCurrentContent(IPopUpViewContainer* content) = 0;
};
