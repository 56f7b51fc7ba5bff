#include "platform/art/Art.h"

#include "platform/art/Picture.h"

#include <QFile>
#include <QHash>
#include <QSvgRenderer>

#include <memory>

namespace {

QString singlePath(const QString& name)
{
    return QStringLiteral(":/art/") + name + QStringLiteral(".svg");
}

QString statePath(const QString& name, int state)
{
    return QStringLiteral(":/art/") + name + QLatin1Char('/') + QString::number(state)
           + QStringLiteral(".svg");
}

bool safeName(const QString& name)
{
    // Names come from code, but never let one climb out of the art folder.
    return !name.isEmpty() && !name.contains(QLatin1String("..")) && !name.startsWith(QLatin1Char('/'));
}

} // namespace

int Art::stateCount(const QString& name)
{
    if (!safeName(name))
        return 0;
    if (QFile::exists(singlePath(name)))
        return 1;
    int n = 0;
    while (QFile::exists(statePath(name, n + 1)))
        ++n;
    return n;
}

bool Art::exists(const QString& name)
{
    return stateCount(name) > 0;
}

Picture* Art::create(const QString& name)
{
    const int states = stateCount(name);
    return states > 0 ? new Picture(name, states) : nullptr;
}

QSvgRenderer* Art::renderer(const QString& name, int state)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    const QString path = QFile::exists(singlePath(name)) ? singlePath(name) : statePath(name, state);
    auto it = cache.find(path);
    if (it == cache.end()) {
        auto renderer = std::make_shared<QSvgRenderer>(path);
        if (!renderer->isValid())
            return nullptr;
        it = cache.insert(path, renderer);
    }
    return it->get();
}
