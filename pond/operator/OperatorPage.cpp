/*
 * Answers GET requests for a small fixed set of files held in Qt resources. serves() tells by the
 * path whether a request belongs here; handle() checks the peer's address, the method and the path
 * in that order and writes one response. Nothing is kept between requests.
 */
#include "OperatorPage.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>

namespace {

using Status = QHttpServerResponder::StatusCode;

struct PageFile
{
    const char* path;
    const char* resource;
    const char* type;
};

const PageFile FILES[] = {
    {"/operator/", ":/operator/index.html", "text/html; charset=utf-8"},
    {"/operator/desk.js", ":/operator/desk.js", "text/javascript; charset=utf-8"},
    {"/operator/desk.css", ":/operator/desk.css", "text/css; charset=utf-8"},
    {"/operator/float.svg", ":/operator/float.svg", "image/svg+xml"},
};

// default-src is 'none', so a new kind of content, such as a font, stays blocked until it gets a
// directive here. Inline script and style are blocked too, since 'self' covers only loaded files.
const QByteArray POLICY = "default-src 'none'; script-src 'self'; style-src 'self'; "
                          "img-src 'self'; connect-src 'self'; form-action 'self'; "
                          "base-uri 'none'; frame-ancestors 'none'";

void refuse(QHttpServerResponder& responder, Status status, const QByteArray& text)
{
    responder.write(text,
                    {{"Content-Type", "text/plain; charset=utf-8"},
                     {"X-Content-Type-Options", "nosniff"},
                     {"Cache-Control", "no-store"}},
                    status);
}

} // namespace

bool OperatorPage::serves(const QString& path)
{
    // The slash in the prefix keeps out a path such as "/operators"; the bare "/operator" is let
    // in so that handle() can redirect it.
    return path == QLatin1String("/operator") || path.startsWith(QLatin1String("/operator/"));
}

void OperatorPage::handle(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    if (!request.remoteAddress().isLoopback()) {
        refuse(responder, Status::Forbidden, "The operator's page is served to this machine only.");
        return;
    }
    if (request.method() != QHttpServerRequest::Method::Get) {
        refuse(responder, Status::MethodNotAllowed, "Only GET is served here.");
        return;
    }
    const QString path = request.url().path();
    // A browser resolves a relative "desk.js" against "/operator/" as "/operator/desk.js", but
    // against "/operator" as "/desk.js", hence the redirect.
    if (path == QLatin1String("/operator")) {
        responder.write(QByteArray(), {{"Location", "/operator/"}, {"Cache-Control", "no-store"}},
                        Status::Found);
        return;
    }
    for (const PageFile& file : FILES) {
        // The path is only compared with the table and never becomes part of a resource name.
        if (path != QLatin1String(file.path))
            continue;
        QFile resource(QString::fromLatin1(file.resource));
        // A listed file that can't be opened gets the same 404 as an unknown path.
        if (!resource.open(QIODevice::ReadOnly))
            break;
        responder.write(resource.readAll(), {{"Content-Type", file.type},
                                             {"Content-Security-Policy", POLICY},
                                             {"X-Frame-Options", "DENY"},
                                             {"X-Content-Type-Options", "nosniff"},
                                             {"Referrer-Policy", "no-referrer"},
                                             {"Cache-Control", "no-store"}});
        return;
    }
    refuse(responder, Status::NotFound, "No such page.");
}
