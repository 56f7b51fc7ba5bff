/*
 * Builds the parameter sets for sign-in, registration and statistics calls, and computes the
 * signatures that two of them carry. Both signature methods join names and values in a fixed order
 * and hand the text to one shared digest step. Nothing is sent or stored here.
 */
#include "app/proxy/ServiceRequests.h"

#include "app/proxy/ServiceAnswer.h"
#include "app/state/DataState.h"
#include "config/AppConfig.h"

#include <QCryptographicHash>

ServiceRequests::Params ServiceRequests::common()
{
    // Built afresh on each call, so a set made before sign-in does not pick up a later hash.
    return {
        {QStringLiteral("lang"), AppConfig::lang},
        {QStringLiteral("auth_hash"), AppConfig::HASH_KEY},
    };
}

ServiceRequests::Params ServiceRequests::signIn(const QString& login, const QString& password)
{
    return {
        {QStringLiteral("login"), login},
        {QStringLiteral("password"), password},
        {QStringLiteral("sig"), loginSignature(login, password)},
    };
}

// The values are passed on without checks, including whether the two passwords match.
ServiceRequests::Params ServiceRequests::registration(const QString& name, const QString& password,
                                                      const QString& confirmPassword,
                                                      const QString& email, const QString& phone)
{
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("password"), password},
        {QStringLiteral("confirm_password"), confirmPassword},
        {QStringLiteral("email"), email},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("platform"), QStringLiteral("mobile")},
    };
}

ServiceRequests::Params ServiceRequests::socialSignIn(const Params& given)
{
    // Works on a copy, so the caller's set keeps its own contents. A missing name, identifier or
    // provider is signed as an empty value.
    Params params = given;
    params.insert(QStringLiteral("sig"),
                  socialSignature(given.value(QStringLiteral("identifier")).toString(),
                                  given.value(QStringLiteral("name")).toString(),
                                  given.value(QStringLiteral("provider")).toString()));
    return params;
}

QString ServiceRequests::loginSignature(const QString& login, const QString& password)
{
    // For login "ann" and password "pw" the signed text starts "login=annpassword=pw"; adding a
    // separator or swapping the parts would change the digest.
    return sign(QStringLiteral("login=") + login + QStringLiteral("password=") + password);
}

QString ServiceRequests::socialSignature(const QString& identifier, const QString& name,
                                         const QString& provider)
{
    return sign(QStringLiteral("identifier=") + identifier + QStringLiteral("name=") + name +
                QStringLiteral("provider=") + provider);
}

ServiceRequests::Params ServiceRequests::onlineParams()
{
    return common();
}

QString ServiceRequests::userPhone()
{
    // Reading through text() means a phone stored as a JSON number still comes out as digits.
    return ServiceAnswer::text(DataState::userdata, QStringLiteral("phone"));
}

QString ServiceRequests::sign(const QString& text)
{
    // The secret is appended before the UTF-8 conversion, so non-Latin names are hashed by their
    // UTF-8 bytes. The result is 32 hex characters.
    const QByteArray signedText = (text + AppConfig::SECRET_KEY).toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash(signedText, QCryptographicHash::Md5).toHex());
}
