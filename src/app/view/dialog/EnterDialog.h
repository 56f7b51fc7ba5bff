#pragma once

#include "ui/buttons/UIButton.h"
#include "ui/dialog/PopUpContent.h"
#include "ui/group/UIContainer.h"
#include "ui/text/UILabel.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

// The small status dialog the fishing screen keeps over the video while the
// user is not fishing: the chosen rod is free, busy until a time, or reserved by
// the user. The whole dialog is one pointer target: a tap anywhere on it, its
// button included, is one pressed(). The owner scales it; it is built in design
// units with its top-left corner at its origin.
class EnterDialog : public PopUpContent
{
    Q_OBJECT
public:
    static inline const QString FREE = "free", BUSY = "busy", WAITING = "waiting",
                                ACTIVE = "active";
    // The two-line text of the waiting form gets its final size only once laid
    // out: the dialog measures itself again this much later.
    static constexpr int REMEASURE_MS = 10;
    // The dialog's mark: 1 while the dialog on show is in its busy form, so
    // that pressing it reserves the rod's next period; 0 otherwise. Set by the
    // constructor, cleared by dispose(); the screen copies it when the dialog
    // is pressed.
    static inline int isReserve = 0;

    // roddata: rstatus, rod_id, rstart and rend (Unix seconds).
    explicit EnterDialog(const QJsonObject& roddata);

    void dispose() override;
    UIButton* mainButton() const override { return _button; }

    // FREE, BUSY or WAITING: the form that was built.
    QString form() const { return _form; }
    QString titleText() const;
    QString timeText() const;
    QString buttonText() const;

    // Device local time: "HH:MM" and "HH:MM DD.MM".
    static QString formatTime(qint64 unixSeconds);
    static QString formatTimeDate(qint64 unixSeconds);

Q_SIGNALS:
    void pressed();

private:
    void layout();
    void onRemeasure();

    // The dialog that set the mark last; only its dispose() clears it.
    static inline const EnterDialog* _markedBy = nullptr;

    QString _form;
    QPointer<UIContainer> _background;
    QPointer<UILabel> _title;
    QPointer<UILabel> _time;
    QPointer<UIButton> _button;
};
