#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>

// The service's accounts and sign-in tokens: the seeded demo accounts,
// registration, sign-in with a password or through a social network. Accounts
// are found by login in any letter case; the key used everywhere else in the
// pond is the lower-case login that loginForToken returns.
class PondAccounts
{
public:
    struct User
    {
        QString login; // as registered
        QByteArray passwordSalt;
        QByteArray passwordHash; // empty for social accounts
        QString nickname;
        QString email;
        QString phone;
        QString avatar;
        qint64 balance = 0;
        qint64 lastSeenMs = 0;
        QStringList tokens; // oldest first
    };

    PondAccounts();

    // Back to the seeded accounts only.
    void reset();

    // Answers with the user record and a fresh auth_hash, or a refusal.
    QJsonObject signIn(const QString& login, const QString& password, const QString& lang);
    QJsonObject socialSignIn(const QString& provider, const QString& identifier,
                             const QString& name, const QString& lang);
    QJsonObject registerUser(const QString& name, const QString& password, const QString& confirm,
                             const QString& email, const QString& phone, const QString& lang);
    // The account key a token belongs to, or empty. Marks the user as online.
    QString loginForToken(const QString& token);

    // By key or login in any case; null when there is none.
    User* find(const QString& login);
    const User* find(const QString& login) const;
    int count() const { return int(_users.size()); }
    // Users seen within the last few minutes.
    int onlineCount() const;
    QJsonObject balances() const;

private:
    void seed();
    User& add(const QString& login, const QString& password, const QString& nickname,
              qint64 balance, const QString& phone);
    QString issueToken(User& user);
    static QJsonObject userRecord(const User& user, const QString& token);
    static QByteArray hashPassword(const QByteArray& salt, const QString& password);

    std::map<QString, User> _users;  // by lower-case login
    QHash<QString, QString> _tokens; // token -> lower-case login
};
