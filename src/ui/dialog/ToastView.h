#pragma once

#include "platform/display/DisplayObject.h"
#include "ui/dialog/options/UIToastOptions.h"

#include <QString>
#include <QTimer>

#include <memory>

class UIContainer;
class UILabel;

// A short message in a small box that goes away by itself. Each toast closes
// after its own delay and takes only itself away: a new toast does not close an
// earlier one. closed() comes just before the toast leaves its owner; the toast
// deletes itself afterwards, so hold it in a QPointer. A toast takes no pointer
// input: the screen under it keeps working.
class ToastView : public DisplayObject
{
    Q_OBJECT
public:
    static inline const QString CLOSED = QStringLiteral("closed");

    // The new toast, or null (and nothing shown) without an owner or a text.
    static ToastView* show(DisplayObject* owner, const QString& text,
                           std::shared_ptr<UIToastOptions> options = nullptr);

    void close();
    bool isClosed() const { return _closed; }
    UIContainer* box() const { return _box; }
    UILabel* label() const { return _label; }

Q_SIGNALS:
    void closed();

private:
    ToastView(const QString& text, std::shared_ptr<UIToastOptions> options);

    std::shared_ptr<UIToastOptions> _options;
    UIContainer* _box = nullptr;
    UILabel* _label = nullptr;
    QTimer _timer;
    bool _closed = false;
};
