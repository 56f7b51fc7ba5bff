#pragma once

#include "platform/display/DisplayObject.h"
#include "platform/display/Shape.h"
#include "ui/dialog/options/UIPopupOptions.h"
#include "ui/interfaces/IDialog.h"

#include <QPointer>
#include <QString>

#include <functional>

class IPopUpViewContainer;
class UIFormKeys;

// The one pop-up of the application: a content over a shadow that covers its
// area. show() closes the open pop-up first, in full. A pop-up closes by close(),
// by its content's contentClosed(), by a tap on a non-modal shadow, or by the
// next show(). Closing disposes the content, takes content and shadow out,
// takes the pop-up out of its owner and then runs the remembered callback with
// the content.
//
// On a desktop Tab goes through the buttons of the content as it was shown
// (UIFormKeys), Enter with no button focused presses the content's main
// button, Up and Down move through its radio group, and cancel() is what
// Escape does.
//
// The pop-up owns the content's display object from show() on and deletes it
// (and itself) after closing, once control is back in the event loop; keep
// QPointers to either, not plain pointers.
class PopUpView : public DisplayObject, public IDialog
{
    Q_OBJECT
public:
    static inline const QString CONTENT_CLOSED = QStringLiteral("content_closed");
    static inline const QString CONTENT_RESIZED = QStringLiteral("content_resized");
    using Callback = std::function<void(IPopUpViewContainer* content)>;

    // The new open pop-up, or null when owner or content is missing (the open one
    // is closed all the same, and a content without an owner is disposed and
    // deleted as if it had been shown and closed).
    static PopUpView* show(DisplayObject* owner, IPopUpViewContainer* content,
                           const UIPopupOptions& options = UIPopupOptions(),
                           Callback callback = nullptr);
    static PopUpView* openPopUp() { return _open.data(); }

    // Does nothing once this pop-up is closed; always returns null.
    IDialog* close() override;
    // What a tap on the shadow does: closes a pop-up that is not modal. True
    // when it closed.
    bool dismiss();
    // What a tap on the content's cancel button does, when it has one and a
    // tap could reach it; else what dismiss() does. True when either acted.
    bool cancel();
    void setCurrentContent(IPopUpViewContainer* content) override;
    // Centres the content again, after it changed its size.
    void setContentPosition();

    bool isOpen() const { return _open == this && !_closed; }
    IPopUpViewContainer* content() const { return _content; }
    Shape* shadow() const { return _shadow.data(); }
    const UIPopupOptions& options() const { return _options; }

private:
    PopUpView(IPopUpViewContainer* content, const UIPopupOptions& options);
    void onShadowTapped(DisplayObject* target);

    static inline QPointer<PopUpView> _open;
    static inline QPointer<DisplayObject> _owner;
    static inline Callback _callback;

    IPopUpViewContainer* _content;
    QPointer<DisplayObject> _contentObject;
    QPointer<Shape> _shadow;
    QPointer<UIFormKeys> _keys;
    UIPopupOptions _options;
    bool _closed = false;
};
