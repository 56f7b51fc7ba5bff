#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class Alert;
class DisplayObject;

// What the fishing screen tells the user when a period of theirs is over: an
// alert over the entry dialog (which stands behind it, for when the user has
// read it), with the fish the period brought in when the service's statistics
// told them.
//
// The statistics may carry "caught" {"guid", "num"}: the fish of the user's
// period with that ticket, the one running or the last one ended. Only a count
// given for the period that ended is shown, and only when it is more than
// none; without one the notice says only that the period is over. The
// statistics asked for once the end is heard often come after the notice: a
// count they give for the same period then replaces the one shown.
//
// A period that begins closes the notice of the last one; destroy() closes it
// too. Everything runs on the application's thread.
class PeriodEndNotice : public QObject
{
    Q_OBJECT
public:
    explicit PeriodEndNotice(DisplayObject* screen, QObject* parent = nullptr);
    ~PeriodEndNotice() override;

    // A statistics answer that succeeded.
    void onStatistics(const QJsonObject& answer);
    // The period with this ticket is over.
    void show(const QString& ticket);
    // A new period began.
    void dismiss();
    void destroy();

    bool shown() const;
    // The notice's text for a period that brought in `fish` (nothing known: none).
    static QString text(std::optional<int> fish);

private:
    std::optional<int> fishOf(const QString& ticket) const;

    QPointer<DisplayObject> _screen;
    QPointer<Alert> _alert;
    // The period the notice on show is about.
    QString _shownFor;
    // The last count the statistics gave, and the period it belongs to.
    QString _caughtTicket;
    std::optional<int> _caught;
};
