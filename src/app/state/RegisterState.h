#pragma once

#include "app/state/IState.h"

#include <QPointer>

#include "app/proxy/ProxyLayer.h"
#include "ui/buttons/UIButton.h"
#include "ui/text/UIFormKeys.h"
#include "ui/text/UIInputField.h"

class DisplayObject;
class IFacade;

// Registration of a new account. The form is sent as typed; the service checks it
// and its refusal is shown. Cancel leads back to a new login screen.
class RegisterState : public IState
{
    Q_OBJECT
public:
    RegisterState(IFacade* facade, DisplayObject* display);
    ~RegisterState() override;

    void enter(const QVariant& data) override;
    void exit() override;

    QList<UIInputField*> fieldsForTest() const;
    UIButton* registerButtonForTest() const { return registerButton; }
    UIButton* cancelButtonForTest() const { return cancelButton; }

private:
    void buildForm();
    void onRegisterClicked();
    void onRegisterAnswer(const QString& body);
    void onCancelClicked();

    IFacade* mainRef;
    DisplayObject* displayRef;
    QPointer<ProxyLayer> _request;
    QPointer<UIInputField> loginField;
    QPointer<UIInputField> passField;
    QPointer<UIInputField> repeatPassField;
    QPointer<UIInputField> emailField;
    QPointer<UIInputField> phoneField;
    QPointer<UIButton> registerButton;
    QPointer<UIButton> cancelButton;
    QPointer<UIFormKeys> _keys;
};
