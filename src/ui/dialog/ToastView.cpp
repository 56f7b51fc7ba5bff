/*
 * Sizes a box to its message, centres it in a given area and closes it when a single-shot timer
 * fires. The constructor does the whole layout, and show() starts the timer once the toast is in
 * its owner. The timer and outside callers both end in close(), which acts once.
 */
#include "ui/dialog/ToastView.h"

#include "ui/group/UIContainer.h"
#include "ui/text/UILabel.h"

ToastView* ToastView::show(DisplayObject* owner, const QString& text,
                           std::shared_ptr<UIToastOptions> options)
{
    if (!owner || text.isEmpty())
        return nullptr;
    if (!options)
        options = std::make_shared<UIToastOptions>(QStringLiteral("toast_bg"));
    auto* toast = new ToastView(text, std::move(options));
    owner->addChild(toast);
    toast->_timer.start();
    return toast;
}

ToastView::ToastView(const QString& text, std::shared_ptr<UIToastOptions> options)
    : _options(std::move(options))
{
    const UIToastOptions& o = *_options;
    _box = new UIContainer(o.className);
    _label =
        new UILabel(text, o.color, int(o.fontSize), o.fontFamily, o.embedFont, o.bold, o.italic);
    _label->setAlign(UILabel::CENTER);
    _label->setMouseEnabled(false);
    _label->setSelectable(false);

    double boxWidth = _label->width() + 2.0 * o.paddingWidth;
    // With winWidth 200 and a side padding of 20, a text up to 160 wide stays on one line. A wider
    // one wraps at 160 and the box is 200.
    if (boxWidth > o.winWidth) {
        _label->setMultiline(true);
        _label->setWidth(double(o.winWidth) - 2.0 * o.paddingWidth);
        boxWidth = o.winWidth;
    }
    // Measured after the wrap, which can make the label taller.
    const double boxHeight = _label->height() + 2.0 * o.paddingHeight;
    _box->setWidth(boxWidth);
    _box->setHeight(boxHeight);
    _label->setPos(o.paddingWidth, o.paddingHeight);
    addChild(_box);
    addChild(_label);

    const double scale = o.scaleFactor > 0 ? o.scaleFactor : 1;
    setScaleX(scale);
    setScaleY(scale);
    // Centres the scaled size: a box 150 wide at scale 2 in a 400 area starts at x = 50.
    setPos(UIContainer::integerHalf(o.containerWidth - boxWidth * scale),
           UIContainer::integerHalf(o.containerHeight - boxHeight * scale));
    setMouseEnabled(false);
    setMouseChildren(false);

    _timer.setSingleShot(true);
    _timer.setInterval(int(o.delay));
    connect(&_timer, &QTimer::timeout, this, &ToastView::close);
}

void ToastView::close()
{
    if (_closed)
        return;
    // Set before the signal, so a handler that calls close() again does nothing.
    _closed = true;
    _timer.stop();
    Q_EMIT closed();
    if (DisplayObject* owner = parentObject())
        owner->removeChild(this);
    deleteLater();
}
