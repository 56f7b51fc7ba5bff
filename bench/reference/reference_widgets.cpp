// The start-up reference: a plain Qt Widgets window with a small sign-in form.
// It prints "drawn NS RSS THREADS" (the monotonic clock in nanoseconds once the
// form's first paint is done, its peak resident memory in MiB and the threads
// it has) and quits.

#include <QApplication>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

// A number of /proc/self/status: "VmHWM:" (kB), "Threads:".
double ownStatus(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble();
    return 0;
}

class Form : public QWidget
{
public:
    Form()
    {
        auto* layout = new QFormLayout(this);
        layout->addRow(new QLabel(QStringLiteral("Вход")));
        layout->addRow(QStringLiteral("Логин"), new QLineEdit);
        auto* password = new QLineEdit;
        password->setEchoMode(QLineEdit::Password);
        layout->addRow(QStringLiteral("Пароль"), password);
        layout->addRow(new QPushButton(QStringLiteral("Войти")));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (_reported)
            return;
        _reported = true;
        // Reported once the paint has gone out, not while it is being made.
        QTimer::singleShot(0, this, [] {
            timespec ts{};
            clock_gettime(CLOCK_MONOTONIC, &ts);
            std::printf("drawn %lld %.1f %d\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec,
                        ownStatus("VmHWM:") / 1024.0, int(ownStatus("Threads:")));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

private:
    bool _reported = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int width = 800, height = 480;
    const QStringList args = app.arguments();
    const int at = int(args.indexOf(QStringLiteral("--size")));
    if (at > 0 && at + 1 < args.size()) {
        const QStringList wh = args[at + 1].split(QLatin1Char('x'));
        width = wh.value(0).toInt();
        height = wh.value(1).toInt();
    }
    Form form;
    form.resize(width, height);
    form.show();
    return app.exec();
}
