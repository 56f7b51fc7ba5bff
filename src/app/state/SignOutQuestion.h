#pragma once

#include <QObject>
#include <QPointer>

class ConfirmDialog;
class DisplayObject;

// The fishing screen's answer to its sign-out button. While a paid period runs
// the user is asked first, in a dialog over a dark shade (it replaces a pop-up
// on show, as pop-ups do); otherwise nothing is at stake and the answer is
// given at once. Reports signOut() when the user is to be signed out, and
// stayed() when the user declined. destroy() closes a question still open.
class SignOutQuestion : public QObject
{
    Q_OBJECT
public:
    explicit SignOutQuestion(DisplayObject* screen, QObject* parent = nullptr);
    ~SignOutQuestion() override;

    // periodRuns: a paid period is being fished.
    void ask(bool periodRuns);
    void destroy();

    ConfirmDialog* dialog() const;

Q_SIGNALS:
    void signOut();
    void stayed();

private:
    void onAnswered(bool confirmed);
    void close();

    QPointer<DisplayObject> _screen;
    QPointer<ConfirmDialog> _dialog;
};
