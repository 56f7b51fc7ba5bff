#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class Bitmap;
class DisplayObject;
class ImageLoader;
class Picture;

// The signed-in user's avatar on its frame: the frame picture at once, added
// to the given parent, and the user record's picture on it, shaped by the
// frame's well, once it has loaded from the service's server. A picture that
// does not come leaves the frame empty; nobody waits for it. The owner places
// frame(); destroy() abandons the load (the frame goes with its parent).
class AvatarView : public QObject
{
    Q_OBJECT
public:
    // The element of the frame's picture that shapes the avatar.
    static inline const QString SHAPE = QStringLiteral("shape");
    static inline const QString FRAME = QStringLiteral("avatar_frame");

    // size: the frame's side, in the parent's units.
    AvatarView(DisplayObject* parent, double size, QObject* owner = nullptr);
    ~AvatarView() override;

    Picture* frame() const;
    Bitmap* picture() const;
    ImageLoader* loader() const;
    void destroy();

    // The address the avatar is loaded from: the service's address followed by
    // the user record's path; empty for a path that would lead anywhere else.
    static QUrl avatarUrl(const QString& server, const QString& path);

private:
    void onLoaded(const QImage& image);

    QPointer<Picture> _frame;
    QPointer<Bitmap> _picture;
    QPointer<ImageLoader> _loader;
};
