#pragma once

#include "ui/dialog/PopUpContent.h"

#include <QJsonObject>
#include <QString>

class UIButton;
class UIContainer;
class UILabel;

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
    // Set to 1 by the busy form: pressing it leads to reserving the rod's next
    // period. The fishing screen takes it over and clears it.
    static inline int isReserve = 0;

    // roddata: rstatus, rod_id, rstart and rend (Unix seconds).
    explicit EnterDialog(const QJsonObject& roddata);

    void dispose() override;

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

    QString _form;
    UIContainer* _background = nullptr;
    UILabel* _title = nullptr;
    UILabel* _time = nullptr;
    UIButton* _button = nullptr;
    bool _disposed = false;
};
