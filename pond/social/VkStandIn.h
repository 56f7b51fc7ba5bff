#pragma once

#include "SocialStandIn.h"

#include <QHash>
#include <QJsonObject>

// VK: the authorize page with its implicit grant (the token in the redirect's
// fragment), the blank redirect page, and the API methods "users.get" and
// "places.getCityById". Under /vk/oauth and /vk/api.
class VkStandIn : public SocialStandIn
{
public:
    explicit VkStandIn(SocialContext& context);

    QString provider() const override { return QStringLiteral("Vkontakte"); }
    QString prefix() const override { return QStringLiteral("/vk/"); }
    SocialReply handle(const SocialCall& call) override;
    bool verify(const QString& identifier, const QString& token) const override;

    static QJsonObject demoUser();

private:
    SocialReply authorizePage(const SocialCall& call);
    SocialReply grant(const SocialCall& call);
    SocialReply usersGet(const SocialCall& call);
    SocialReply cityById(const SocialCall& call);
    // Null when the application's request is acceptable, else the refusal.
    std::optional<SocialReply> refusal(const SocialCall& call) const;

    QHash<QString, QString> _tokens; // access token -> user id
};
