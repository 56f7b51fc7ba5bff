/*
 * Puts up a picture frame at once and lays the signed-in user's image on it when that is
 * available. The constructor derives the image's address from the user record, then either reuses
 * the image kept in DataState or starts an ImageLoader; both ways end in onLoaded. What DataState
 * keeps does not belong to the view, so a later view with the same address needs no request.
 */
#include "app/view/AvatarView.h"

#include "app/log/Console.h"
#include "app/proxy/ServiceAnswer.h"
#include "app/state/DataState.h"
#include "config/AppConfig.h"
#include "platform/art/Art.h"
#include "platform/art/Bitmap.h"
#include "platform/art/Picture.h"
#include "platform/display/ScreenParts.h"
#include "platform/http/ImageLoader.h"

AvatarView::AvatarView(DisplayObject* parent, double size, QObject* owner) : QObject(owner)
{
    if (Picture* frame = Art::create(FRAME)) {
        frame->setMouseEnabled(false);
        frame->setWidth(size);
        frame->setHeight(size);
        if (parent)
            parent->addChild(frame);
        _frame = frame;
    }
    const QUrl url = avatarUrl(AppConfig::PHP_SERVER,
                               ServiceAnswer::text(DataState::userdata, QStringLiteral("avatar")));
    if (url.isEmpty()) {
        Console::msg(vessaraScreen(), QStringLiteral("AvatarView: no avatar to load"));
        return;
    }
    // The kept image counts just for the address it came from, so a changed path in the user
    // record leads to a new load.
    if (url == DataState::avatarUrl && !DataState::avatar.isNull()) {
        onLoaded(DataState::avatar);
        return;
    }
    auto* loader = new ImageLoader(this);
    connect(loader, &ImageLoader::loaded, this, [this, url](const QImage& image) {
        DataState::avatarUrl = url;
        DataState::avatar = image;
        onLoaded(image);
    });
    connect(loader, &ImageLoader::failed, this, [](const QString& reason) {
        Console::msg(vessaraScreen(), QStringLiteral("AvatarView: avatar not loaded: ") + reason);
    });
    _loader = loader;
    loader->load(url);
}

AvatarView::~AvatarView()
{
    destroy();
}

Picture* AvatarView::frame() const
{
    return _frame;
}

Bitmap* AvatarView::picture() const
{
    return _picture;
}

ImageLoader* AvatarView::loader() const
{
    return _loader;
}

QUrl AvatarView::avatarUrl(const QString& server, const QString& path)
{
    // A path on the service's server, and nothing that could make it another
    // address ("//host", "@host", a scheme of its own).
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")))
        return {};
    const QUrl base(server, QUrl::StrictMode);
    const QUrl url(server + path, QUrl::StrictMode);
    if (!base.isValid() || !url.isValid() || url.scheme() != base.scheme() ||
        url.host() != base.host() || url.port() != base.port() || url.userInfo() != base.userInfo())
        return {};
    return url;
}

void AvatarView::onLoaded(const QImage& image)
{
    // A second image would be stacked over the first, so the first one stays.
    if (!_frame || _picture)
        return;
    // On the frame, in the frame's own units, shaped by its well.
    const QRectF well = _frame->localBounds();
    auto* picture = new Bitmap(image, well.size());
    picture->setClipShape(FRAME, SHAPE);
    picture->setMouseEnabled(false);
    picture->setPos(well.topLeft());
    _frame->addChild(picture);
    _picture = picture;
}

void AvatarView::destroy()
{
    takeDown(_loader);
    _frame = nullptr;
    _picture = nullptr;
}
