/*
 * Drives a web page in a browser view by script and by synthetic input. Reads and form changes go
 * through js(), which blocks until the script's value is back, while typing and clicks are sent as
 * Qt events to the view's focus proxy, the widget that takes input for it. open() joins these
 * steps: it loads the page, fills in the token, submits the form and waits for the desk to show.
 */
#include "OperatorDesk.h"

#include "BrowserTests.h"
#include "PageScripts.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

OperatorDesk::OperatorDesk(QWebEngineView* view) : _view(view) {}

QWebEnginePage* OperatorDesk::page() const
{
    return _view->page();
}

QVariant OperatorDesk::js(const QString& script)
{
    return browser::run(page(), script);
}

QString OperatorDesk::text(const QString& selector)
{
    return js(QStringLiteral("(function(){var e=document.querySelector(%1);"
                             "return e?e.textContent:'';})()")
                  .arg(browser::literal(selector)))
        .toString();
}

bool OperatorDesk::visible(const QString& id)
{
    // An element under a display:none ancestor is not hidden itself but has no client rects, so
    // the last test is needed as well.
    return js(QStringLiteral("(function(){var e=document.getElementById('%1');"
                             "return !!e&&!e.hidden&&e.getClientRects().length>0;})()")
                  .arg(id))
        .toBool();
}

void OperatorDesk::setValue(const QString& selector, const QString& value)
{
    js(QStringLiteral("document.querySelector(%1).value=%2")
           .arg(browser::literal(selector), browser::literal(value)));
}

void OperatorDesk::submit(const QString& formId)
{
    // Unlike submit(), requestSubmit() runs validation and fires the submit event, so a handler in
    // the page gets the form.
    js(QStringLiteral("document.getElementById('%1').requestSubmit()").arg(formId));
}

void OperatorDesk::typeText(const QString& typed)
{
    // The text carries the character, so letters that have no key code of their own can be typed
    // too.
    for (const QChar c : typed)
        QTest::sendKeyEvent(QTest::Click, _view->focusProxy(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}

bool OperatorDesk::mouseClick(const QString& selector)
{
    const QVariantList box =
        js(QStringLiteral("(function(){var e=document.querySelector(%1);if(!e)return [];"
                          "e.scrollIntoView({block:'center'});var r=e.getBoundingClientRect();"
                          "return [r.left+r.width/2,r.top+r.height/2,window.innerWidth,"
                          "window.innerHeight];})()")
               .arg(browser::literal(selector)))
            .toList();
    // Four numbers mean the element was found; the script returns an empty list otherwise.
    if (box.size() != 4)
        return false;
    const QPoint at(int(box.at(0).toDouble()), int(box.at(1).toDouble()));
    // The far edges are exclusive: in a view 800 wide, x = 799 is the last that can be clicked.
    if (at.x() < 0 || at.y() < 0 || at.x() >= box.at(2).toInt() || at.y() >= box.at(3).toInt())
        return false;
    QTest::mouseClick(_view->focusProxy(), Qt::LeftButton, {}, at);
    return true;
}

bool OperatorDesk::openPage(const QString& url)
{
    // The spy is made before load() so that the finish signal cannot be missed.
    QSignalSpy loaded(page(), &QWebEnginePage::loadFinished);
    page()->load(QUrl(url));
    return loaded.wait(20000) && loaded.first().first().toBool();
}

bool OperatorDesk::open(const QString& base, const QString& adminToken)
{
    if (!openPage(base + QStringLiteral("/operator/")))
        return false;
    setValue(QStringLiteral("#token"), adminToken);
    submit(QStringLiteral("signin-form"));
    return QTest::qWaitFor([this] { return visible(QStringLiteral("desk")); }, 10000);
}
