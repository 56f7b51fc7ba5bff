#pragma once

#include "SocialHttp.h"
#include "SocialSettings.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// What the stand-in networks share: the applications they know, the address
// they are reached at, and the answers a test asked for in advance.
class SocialContext
{
public:
    explicit SocialContext(const SocialSettings& settings) : settings(settings) {}

    const SocialSettings settings;
    QString base; // http://127.0.0.1:PORT, once listening

    // The one redirect page every network accepts: VK's blank page.
    QString blankPage() const { return base + QStringLiteral("/vk/oauth/blank.html"); }

    // The answer a test asked for the next call of that name, once; empty for
    // the network's own answer.
    QString takeScript(const QString& call) { return _scripts.take(call); }
    void setScript(const QString& call, const QString& answer) { _scripts.insert(call, answer); }
    void clearScripts() { _scripts.clear(); }

private:
    QHash<QString, QString> _scripts;
};

// One network: its OAuth pages and API under its own path prefix, its demo
// user, and the tokens it issued.
class SocialStandIn
{
public:
    explicit SocialStandIn(SocialContext& context) : _context(context) {}
    virtual ~SocialStandIn() = default;

    // The provider name the client and the service use for this network.
    virtual QString provider() const = 0;
    // The path prefixes served, e.g. "/vk/".
    virtual QString prefix() const = 0;
    virtual SocialReply handle(const SocialCall& call) = 0;
    // Whether token is a live access token of this network for that user.
    virtual bool verify(const QString& identifier, const QString& token) const = 0;

protected:
    // The network's consent page for the signed-in user, in the language the
    // browser asks for, carrying those of the named parameters of the
    // authorize request that it has on to the grant.
    static SocialReply consent(const SocialCall& call, const QString& network,
                               const QString& userName, const QStringList& carried)
    {
        QList<QPair<QString, QString>> hidden;
        for (const QString& name : carried)
            if (call.has(name))
                hidden.append({name, call.value(name)});
        return SocialReply::html(
            social::consentPage(network, userName, QStringLiteral("grant"), hidden, call.lang()));
    }

    // Where a grant's answer goes, and the `state` it ends with: the redirect
    // address and the application's own `state`, unchanged, as the networks
    // send it back. A test may bend it with the grant's script:
    //   "at:URL"      the answer goes to URL instead
    //   "state:other" another state comes back; "state:none" none
    // Any other script is left in `script` for the network's own way.
    struct Answer
    {
        QString to;
        QString state; // "&state=..." or nothing
    };
    static Answer answerTo(const SocialCall& call, QString* script)
    {
        Answer answer{call.value(QStringLiteral("redirect_uri")), QString()};
        if (call.has(QStringLiteral("state")))
            answer.state =
                QStringLiteral("&state=") + social::encoded(call.value(QStringLiteral("state")));
        if (script->startsWith(QLatin1String("at:")))
            answer.to = script->mid(3);
        else if (*script == QLatin1String("state:other"))
            answer.state = QStringLiteral("&state=") + social::randomHex(22);
        else if (*script == QLatin1String("state:none"))
            answer.state.clear();
        else
            return answer;
        script->clear();
        return answer;
    }

    // The answer a test asked for this call: "hold", "fail" and "notjson" are
    // given here; any other mode is left in `mode` for the network's own way.
    std::optional<SocialReply> steered(const QString& call, QString* mode)
    {
        *mode = _context.takeScript(call);
        if (*mode == QLatin1String("hold"))
            return SocialReply::held();
        if (*mode == QLatin1String("fail"))
            return SocialReply::unavailable();
        if (*mode == QLatin1String("notjson"))
            return SocialReply::notJson();
        return std::nullopt;
    }

    SocialContext& _context;
};
