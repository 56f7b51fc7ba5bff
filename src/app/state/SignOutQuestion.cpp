/*
 * Emits signOut() at once, or opens a dialog and emits signOut() or stayed() from its answer.
 * _dialog is the question still open. Both the answer and destroy() end it through close(), which
 * emits nothing itself, so an owner that closes the question hears no answer.
 */
#include "app/state/SignOutQuestion.h"

#include "app/lang/LangObj.h"
#include "app/layout/DialogStyle.h"
#include "app/view/dialog/ConfirmDialog.h"
#include "config/AppConfig.h"
#include "ui/dialog/PopUpView.h"

SignOutQuestion::SignOutQuestion(DisplayObject* screen, QObject* parent)
    : QObject(parent), _screen(screen)
{
}

SignOutQuestion::~SignOutQuestion()
{
    destroy();
}

ConfirmDialog* SignOutQuestion::dialog() const
{
    return _dialog;
}

void SignOutQuestion::ask(bool periodRuns)
{
    if (!periodRuns) {
        Q_EMIT signOut();
        return;
    }
    if (!_screen)
        return;
    auto* dialog = new ConfirmDialog(LangObj::get(QStringLiteral("and_signout_confirm")),
                                     LangObj::get(QStringLiteral("and_cancel_btn")),
                                     LangObj::get(QStringLiteral("and_signout_btn")));
    dialog->setScaleXY(AppConfig::scaleFactor);
    connect(dialog, &ConfirmDialog::answered, this, &SignOutQuestion::onAnswered);
    PopUpView::show(_screen, dialog, DialogStyle::modalDialog(DialogStyle::DARK_SHADE));
    _dialog = dialog;
}

void SignOutQuestion::onAnswered(bool confirmed)
{
    // Closed before the signal goes out, so that a receiver which switches screens finds no
    // question of ours open.
    close();
    if (confirmed)
        Q_EMIT signOut();
    else
        Q_EMIT stayed();
}

void SignOutQuestion::close()
{
    // Disconnected first, so that closing the pop-up cannot come back as an answer through
    // onAnswered().
    if (_dialog)
        _dialog->disconnect(this);
    // Only our own: a dialog shown since has replaced it already.
    if (PopUpView* open = PopUpView::openPopUp(); open && _dialog && open->content() == _dialog)
        open->close();
    _dialog = nullptr;
}

void SignOutQuestion::destroy()
{
    close();
    _screen = nullptr;
}
