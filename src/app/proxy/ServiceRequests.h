#pragma once

#include "app/proxy/ProxyLayer.h"

#include <QString>

// The parameter sets of the service's calls that are not sent by ProxyController
// itself (sign-in with an account and registration go through a plain ProxyLayer,
// the statistics through a ProxyRequester), and the parts every call shares.
// Values are read from AppConfig at the moment of the call.
//
// Two calls are signed: `sig` is the MD5 digest, in lower-case hex, of the raw
// (not percent-encoded) name=value pairs, without separators, followed by the
// signing secret. The secret itself goes into no parameter set and no log.
class ServiceRequests
{
public:
    using Params = ProxyLayer::Params;

    // `lang` and `auth_hash` (empty before sign-in).
    static Params common();

    // Sign-in with an account: `login`, `password`, `sig`.
    static Params signIn(const QString& login, const QString& password);
    // Registration: `name`, `password`, `confirm_password`, `email`, `phone` as
    // typed, and `platform` = "mobile".
    static Params registration(const QString& name, const QString& password,
                               const QString& confirmPassword, const QString& email,
                               const QString& phone);
    // The caller's social sign-in set (`name`, `identifier`, `provider`) with
    // `sig` added; a `sig` already in the set is replaced.
    static Params socialSignIn(const Params& given);

    static QString loginSignature(const QString& login, const QString& password);
    static QString socialSignature(const QString& identifier, const QString& name,
                                   const QString& provider);

    // The second form of the statistics request: AppConfig::ONLINE_URL() with
    // these parameters. The first form is AppConfig::getOnlineUrl() alone.
    static Params onlineParams();

    // `tel` for buying fishing time: the user record's `phone`, empty when the
    // record has none (as after some social sign-ins).
    static QString userPhone();

private:
    static QString sign(const QString& text);
};
