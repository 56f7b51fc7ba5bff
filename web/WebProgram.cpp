/*
 * Drives one web view on behalf of another process. Bytes on the standard input wake onInput(),
 * which has them cut into JSON commands, and handle() carries each out on the page, the view or
 * the profile. The other way, page signals, script results, focus changes and filtered window
 * events all end in report(), which writes to the descriptor given to the constructor. The
 * constructor only builds and connects; no command is read before start() and a running event
 * loop. _hostId, _ownWindow and _focused hold what was last set up or told, so repeats change
 * nothing.
 */
#include "WebProgram.h"

#include <QApplication>
#include <QBuffer>
#include <QJsonValue>
#include <QKeyEvent>
#include <QPixmap>
#include <QSocketNotifier>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>

#include <cerrno>
#include <functional>

#include <unistd.h>

namespace {

// Reports where the browser is about to go before it goes there.
class WatchedPage : public QWebEnginePage
{
public:
    WatchedPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> onChanging,
                QObject* parent)
        : QWebEnginePage(profile, parent), _onChanging(std::move(onChanging))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        // Embedded frames navigate too, but their addresses are not where the page itself is
        // going.
        if (isMainFrame)
            _onChanging(url);
        return true;
    }

private:
    std::function<void(const QUrl&)> _onChanging;
};

QString text(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

// The key a keyboard would send along with the character.
int keyOf(QChar c)
{
    // Qt's key codes for letters and digits equal their upper-case characters: 'a' becomes 'A',
    // 0x41, which is Qt::Key_A. The case is not lost, as type() sends the character itself as the
    // event's text.
    const QChar upper = c.toUpper();
    if ((upper >= QLatin1Char('A') && upper <= QLatin1Char('Z')) ||
        (upper >= QLatin1Char('0') && upper <= QLatin1Char('9')))
        return upper.unicode();
    if (c == QLatin1Char(' '))
        return Qt::Key_Space;
    // An Escape sent through type() therefore meets eventFilter() like a pressed one, and is
    // reported instead of reaching the page.
    if (c == QChar(0x1b))
        return Qt::Key_Escape;
    return Qt::Key_unknown;
}

} // namespace

WebProgram::WebProgram(int reports, QObject* parent)
    : QObject(parent), _reports(reports), _profile(std::make_unique<QWebEngineProfile>())
{
    _view = std::make_unique<QWebEngineView>();
    _view->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    _view->setAttribute(Qt::WA_ShowWithoutActivating);
    // Owned by the view, so the page goes when the view is reset, and bound to _profile rather
    // than to the default one.
    _page = new WatchedPage(
        _profile.get(),
        [this](const QUrl& url) {
            report({{WebMessages::ON, WebMessages::CHANGING}, {QStringLiteral("url"), text(url)}});
        },
        _view.get());
    _view->setPage(_page);

    connect(_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        report({{WebMessages::ON, WebMessages::LOCATION}, {QStringLiteral("url"), text(url)}});
    });
    connect(_page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                // A page the server answered with an error status is still a page it
                // sent, shown like any other; only a page that never came is an error.
                const bool answered =
                    info.status() == QWebEngineLoadingInfo::LoadSucceededStatus ||
                    (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                     info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain);
                // A 404 counts as loaded, a refused connection as an error. Loads that have just
                // started or were stopped match neither branch and are not reported.
                if (answered)
                    report({{WebMessages::ON, WebMessages::LOADED}});
                else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                    report({{WebMessages::ON, WebMessages::ERROR},
                            {QStringLiteral("code"), info.errorCode()},
                            {QStringLiteral("text"), info.errorString()}});
            });
    connect(_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    report({{WebMessages::ON, WebMessages::ENDED}});
            });
    connect(qApp, &QApplication::focusChanged, this, &WebProgram::reportFocus);
    // Installed on the application because keys go to a widget inside the view, where a filter on
    // the view alone would miss them.
    qApp->installEventFilter(this);
}

// The explicit reset also takes the view down before _host. Declared later, _host would otherwise
// be destroyed first, while still the parent of the view's window.
WebProgram::~WebProgram()
{
    // The page before its profile, as the engine wants.
    _view.reset();
    _profile.reset();
}

void WebProgram::start()
{
    _input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(_input.get(), &QSocketNotifier::activated, this, &WebProgram::onInput);
}

void WebProgram::onInput()
{
    // One read for each activation is enough: the notifier fires again as long as unread bytes
    // remain.
    char buffer[65536];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Zero is the end of the input, a negative count a real error. The notifier is switched off
    // because a descriptor at its end stays readable and would keep firing.
    if (got <= 0) {
        // The client has let go, or is gone.
        _input->setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    for (const QJsonObject& command : _commands.take(QByteArray(buffer, int(got))))
        handle(command);
    // Checked after the commands already taken have run. Exit code 2 tells this end from a closed
    // input (0) and a failed report (1).
    if (_commands.overflowed()) {
        _input->setEnabled(false);
        QCoreApplication::exit(2);
    }
}

void WebProgram::handle(const QJsonObject& command)
{
    const QString what = command.value(WebMessages::DO).toString();
    if (what == WebMessages::LOAD) {
        _page->load(QUrl(command.value(QStringLiteral("url")).toString()));
    } else if (what == WebMessages::HTML) {
        _page->setHtml(command.value(QStringLiteral("html")).toString());
    } else if (what == WebMessages::LANGUAGE) {
        _profile->setHttpAcceptLanguage(command.value(QStringLiteral("value")).toString());
    } else if (what == WebMessages::PLACE) {
        place(command);
    } else if (what == WebMessages::HIDE) {
        _view->hide();
    } else if (what == WebMessages::FOCUS) {
        focus();
    } else if (what == WebMessages::BLUR) {
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
    } else if (what == WebMessages::SCRIPT) {
        // The result arrives later, when the command is gone, so the id is captured by value and
        // sent back unchanged to pair the answer with its script.
        const QJsonValue id = command.value(QStringLiteral("id"));
        _page->runJavaScript(
            command.value(QStringLiteral("script")).toString(), [this, id](const QVariant& value) {
                report({{WebMessages::ON, WebMessages::SCRIPT},
                        {QStringLiteral("id"), id},
                        {QStringLiteral("value"), QJsonValue::fromVariant(value)}});
            });
    } else if (what == WebMessages::TYPE) {
        type(command.value(QStringLiteral("text")).toString());
    } else if (what == WebMessages::PICTURE) {
        // A hidden view is not grabbed, yet the report still goes out under the same id, with an
        // empty picture.
        QByteArray png;
        QBuffer buffer(&png);
        if (_view->isVisible())
            _view->grab().save(&buffer, "PNG");
        report({{WebMessages::ON, WebMessages::PICTURE},
                {QStringLiteral("id"), command.value(QStringLiteral("id"))},
                {QStringLiteral("png"), QString::fromLatin1(png.toBase64())}});
    }
}

void WebProgram::place(const QJsonObject& command)
{
    const auto number = [&command](const char* key) {
        return command.value(QLatin1String(key)).toDouble();
    };
    // A missing number reads as 0, so the size is held to at least 1 by 1.
    const QSize size(qMax(1, int(number("w"))), qMax(1, int(number("h"))));
    const qulonglong hostId = command.value(QStringLiteral("parent")).toString().toULongLong();
    // A window of another process can hold ours only on X.
    const bool embed = hostId != 0 && QGuiApplication::platformName() == QLatin1String("xcb");
    if (embed && hostId != _hostId) {
        _view->hide();
        _host.reset(QWindow::fromWinId(WId(hostId)));
        // Forces the native window into being; before that windowHandle() may be null.
        _view->winId();
        _view->windowHandle()->setParent(_host.get());
        _hostId = hostId;
    }
    const bool ownWindow =
        !embed && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    // Done once and never undone. Changing the flags hides the widget, which the show() at the end
    // makes good.
    if (ownWindow && !_ownWindow) {
        _view->hide();
        _view->setWindowFlags(Qt::Window);
        _view->setAttribute(Qt::WA_ShowWithoutActivating, false);
        _ownWindow = true;
    }
    if (ownWindow) {
        const QString title = command.value(QStringLiteral("title")).toString();
        _view->setWindowTitle(title.isEmpty() ? QStringLiteral("Vessara") : title);
        // The compositor places it; only its size is ours to ask.
        _view->resize(size);
    } else {
        // An embedded window is placed relative to its host's corner (x, y), a free one relative
        // to the screen (gx, gy).
        const QPoint corner = embed ? QPoint(int(number("x")), int(number("y")))
                                    : QPoint(int(number("gx")), int(number("gy")));
        _view->setGeometry(QRect(corner, size));
    }
    // A missing zoom reads as 0 and so, like 6, falls outside the range and leaves the current
    // factor alone.
    const double zoom = number("zoom");
    if (zoom >= 0.25 && zoom <= 5 && !qFuzzyCompare(zoom, _view->zoomFactor()))
        _view->setZoomFactor(zoom);
    _view->show();
}

void WebProgram::focus()
{
    _view->activateWindow();
    _view->setFocus(Qt::OtherFocusReason);
}

void WebProgram::type(const QString& text)
{
    // Keys go to the focused widget if it belongs to the view, otherwise to the view's focus
    // proxy, or to the view itself if it has none.
    QWidget* target = QApplication::focusWidget();
    if (!target || (target != _view.get() && !_view->isAncestorOf(target)))
        target = _view->focusProxy() ? _view->focusProxy() : _view.get();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, keyOf(c), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, keyOf(c), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &release);
    }
}

bool WebProgram::eventFilter(QObject* watched, QEvent* event)
{
    // Closing a window of its own closes the page, as the client's close
    // button does; the client hides the window then.
    if (_ownWindow && watched == _view.get() && event->type() == QEvent::Close) {
        event->ignore();
        report({{WebMessages::ON, WebMessages::ESCAPE}});
        return true;
    }
    // Escape is the client's (it closes the page, as the close button does),
    // not the page's.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The filter also sees keys delivered to window objects, which are not widgets. Those pass
        // through, and the key is judged when it reaches the widget. Shift+Escape counts as
        // Escape; with Ctrl or Alt it is left to the page.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (key->key() == Qt::Key_Escape &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && widget &&
            (widget == _view.get() || _view->isAncestorOf(widget))) {
            report({{WebMessages::ON, WebMessages::ESCAPE}});
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WebProgram::reportFocus()
{
    QWidget* now = QApplication::focusWidget();
    const bool focused = now && (now == _view.get() || _view->isAncestorOf(now));
    // Focus moving between two widgets inside the view is no change and is not reported.
    if (focused == _focused)
        return;
    _focused = focused;
    report({{WebMessages::ON, WebMessages::FOCUS}, {QStringLiteral("in"), focused}});
}

void WebProgram::report(const QJsonObject& message)
{
    const QByteArray line = WebMessages::encode(message);
    qsizetype written = 0;
    // A write may take only part of the line: if 60 of 100 bytes go out, the next round sends the
    // 40 from offset 60. The descriptor must be a blocking one, since EAGAIN would be taken for a
    // lost reader.
    while (written < line.size()) {
        const ssize_t n =
            ::write(_reports, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Nobody listens any more.
            QCoreApplication::exit(1);
            return;
        }
        written += n;
    }
}
