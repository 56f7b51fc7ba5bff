/*
 * Holds the accounts in memory and ties sign-in tokens to them. A password or social sign-in ends
 * in issueToken(), and loginForToken() later turns that token back into the account key. A token
 * is recorded twice, in _tokens and in its user's own list, and the two must change together.
 * Accounts are stored under the lower-case login, so lookups go through keyOf() or use a key that
 * already came from it.
 */
#include "PondAccounts.h"

#include "PondTexts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// Users count as online this long after their last request.
constexpr qint64 ONLINE_WINDOW_MS = 10 * 60 * 1000;
constexpr int MAX_TOKENS_PER_USER = 8;
constexpr qint64 NEW_ACCOUNT_BALANCE = 100;

QString keyOf(const QString& login)
{
    return login.toLower();
}

// Four 32-bit random numbers fill the 16 bytes, which become 32 hex digits.
QString randomHex32()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

PondAccounts::PondAccounts()
{
    seed();
}

// Tokens go with the users, so clients signed in before a reset have to sign in again.
void PondAccounts::reset()
{
    _users.clear();
    _tokens.clear();
    seed();
}

// Expects an empty _users: add() derives the avatar from the count, so the three accounts get
// pictures 1, 2 and 3 after each reset.
void PondAccounts::seed()
{
    add(QStringLiteral("demo"), QStringLiteral("demo"), QStringLiteral("Demo"), 500,
        QStringLiteral("+70000000001"));
    add(QStringLiteral("angler"), QStringLiteral("angler"), QStringLiteral("Angler"), 500,
        QStringLiteral("+70000000002"));
    add(QStringLiteral("poor"), QStringLiteral("poor"), QStringLiteral("Poor"), 10,
        QStringLiteral("+70000000003"));
}

// Replaces an account that has the same key, so callers adding a login from outside look it up
// first. The returned reference points into a std::map and stays valid when other accounts are
// added.
PondAccounts::User& PondAccounts::add(const QString& login, const QString& password,
                                      const QString& nickname, qint64 balance, const QString& phone)
{
    User user;
    user.login = login;
    // Null and empty differ here: a null password leaves the hash empty, which signIn() refuses,
    // while an empty string would be hashed like any other.
    if (!password.isNull()) {
        user.passwordSalt = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
        user.passwordHash = hashPassword(user.passwordSalt, password);
    }
    user.nickname = nickname;
    user.phone = phone;
    user.balance = balance;
    // Goes round the four pictures by the count before insertion: the first account gets 0 % 4 + 1
    // = 1, the fourth 4, the fifth 1 again.
    user.avatar = QStringLiteral("/web/frontend/img/avatar/%1.png").arg(_users.size() % 4 + 1);
    return _users[keyOf(login)] = user;
}

QByteArray PondAccounts::hashPassword(const QByteArray& salt, const QString& password)
{
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

QString PondAccounts::issueToken(User& user)
{
    const QString token = randomHex32();
    _tokens.insert(token, keyOf(user.login));
    // New tokens go to the end, so the front is the oldest: a ninth sign-in removes the first
    // token from both places.
    user.tokens.append(token);
    // A few devices may stay signed in; older sign-ins lapse instead of piling up.
    while (user.tokens.size() > MAX_TOKENS_PER_USER)
        _tokens.remove(user.tokens.takeFirst());
    user.lastSeenMs = QDateTime::currentMSecsSinceEpoch();
    return token;
}

QJsonObject PondAccounts::userRecord(const User& user, const QString& token)
{
    return {{QStringLiteral("result"), true},          {QStringLiteral("auth_hash"), token},
            {QStringLiteral("login"), user.login},     {QStringLiteral("nickname"), user.nickname},
            {QStringLiteral("balance"), user.balance}, {QStringLiteral("avatar"), user.avatar},
            {QStringLiteral("phone"), user.phone}};
}

QJsonObject PondAccounts::signIn(const QString& login, const QString& password, const QString& lang)
{
    User* user = login.isEmpty() ? nullptr : find(login);
    // An unknown login, an account without a password and a wrong password get the same refusal,
    // so the answer does not tell which logins exist.
    if (!user || user->passwordHash.isEmpty() ||
        hashPassword(user->passwordSalt, password) != user->passwordHash)
        return PondTexts::refusal(QStringLiteral("bad_login"), lang);
    return userRecord(*user, issueToken(*user));
}

QJsonObject PondAccounts::socialSignIn(const QString& provider, const QString& identifier,
                                       const QString& name, const QString& lang)
{
    if (provider.isEmpty() || identifier.isEmpty())
        return PondTexts::refusal(QStringLiteral("bad_login"), lang);
    // Social accounts live under a login no registration can produce.
    const QString login = provider + QLatin1Char(':') + identifier;
    User* user = find(login);
    if (!user) {
        // The name counts just at the first sign-in, with the identifier standing in for a blank
        // one. Later sign-ins find the account and keep its nickname and balance.
        const QString nickname = name.trimmed().isEmpty() ? identifier : name.trimmed();
        user = &add(login, QString(), nickname.left(64), NEW_ACCOUNT_BALANCE, QString());
    }
    return userRecord(*user, issueToken(*user));
}

// The first failed check decides the refusal, and nothing is stored until the last has passed.
// Success issues no token, so the user signs in separately.
QJsonObject PondAccounts::registerUser(const QString& name, const QString& password,
                                       const QString& confirm, const QString& email,
                                       const QString& phone, const QString& lang)
{
    // Keeping the colon out of this pattern is what separates registered logins from social ones
    // such as "net:42".
    static const QRegularExpression loginPattern(QStringLiteral("^[\\p{L}\\p{N}_.-]{3,32}$"));
    static const QRegularExpression emailPattern(
        QStringLiteral("^[^@\\s<>\"]{1,64}@[^@\\s<>\"]+\\.[^@\\s<>\".]{2,}$"));
    static const QRegularExpression phonePattern(QStringLiteral("^\\+?[0-9 ()-]{5,20}$"));
    if (!loginPattern.match(name).hasMatch())
        return PondTexts::refusal(QStringLiteral("bad_name"), lang);
    // The lookup ignores letter case, so "DEMO" is taken once "demo" exists.
    if (find(name))
        return PondTexts::refusal(QStringLiteral("login_taken"), lang);
    if (password.size() < 4 || password.size() > 128)
        return PondTexts::refusal(QStringLiteral("short_password"), lang);
    if (password != confirm)
        return PondTexts::refusal(QStringLiteral("passwords_differ"), lang);
    if (email.size() > 254 || !emailPattern.match(email).hasMatch())
        return PondTexts::refusal(QStringLiteral("bad_email"), lang);
    if (!phone.isEmpty() && !phonePattern.match(phone).hasMatch())
        return PondTexts::refusal(QStringLiteral("bad_phone"), lang);
    User& user = add(name, password, name, NEW_ACCOUNT_BALANCE, phone);
    user.email = email;
    return {{QStringLiteral("result"), true},
            {QStringLiteral("message"), PondTexts::message(QStringLiteral("registered"), lang)}};
}

// Returns the map key, not the login as registered, and records the time that onlineCount() reads.
QString PondAccounts::loginForToken(const QString& token)
{
    const auto it = _tokens.constFind(token);
    if (token.isEmpty() || it == _tokens.constEnd())
        return {};
    auto user = _users.find(it.value());
    if (user == _users.end())
        return {};
    user->second.lastSeenMs = QDateTime::currentMSecsSinceEpoch();
    return user->first;
}

PondAccounts::User* PondAccounts::find(const QString& login)
{
    auto it = _users.find(keyOf(login));
    return it == _users.end() ? nullptr : &it->second;
}

const PondAccounts::User* PondAccounts::find(const QString& login) const
{
    auto it = _users.find(keyOf(login));
    return it == _users.end() ? nullptr : &it->second;
}

// An account seen 599999 ms ago counts, one seen 600000 ms ago does not. One that never signed in
// has lastSeenMs 0 and falls outside the window.
int PondAccounts::onlineCount() const
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    int online = 0;
    for (const auto& [key, user] : _users)
        online += now - user.lastSeenMs < ONLINE_WINDOW_MS ? 1 : 0;
    return online;
}

// The names in the result are logins as registered, not the lower-case keys.
QJsonObject PondAccounts::balances() const
{
    QJsonObject users;
    for (const auto& [key, user] : _users)
        users.insert(user.login, QJsonObject{{QStringLiteral("nickname"), user.nickname},
                                             {QStringLiteral("balance"), user.balance}});
    return users;
}
