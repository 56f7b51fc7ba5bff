#include "platform/art/Picture.h"

#include "platform/art/Art.h"

#include <QPainter>
#include <QSvgRenderer>

Picture::Picture(const QString& name, int states, DisplayObject* parent)
    : DisplayObject(parent), _name(name), _states(states)
{
}

void Picture::gotoState(int n)
{
    if (n < 1 || n > _states || n == _state)
        return;
    prepareGeometryChange();
    _state = n;
    update();
}

QSvgRenderer* Picture::renderer() const
{
    return Art::renderer(_name, _state);
}

QRectF Picture::contentBounds() const
{
    QSvgRenderer* r = renderer();
    return r ? r->viewBoxF() : QRectF();
}

void Picture::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (QSvgRenderer* r = renderer())
        r->render(painter, r->viewBoxF());
}
