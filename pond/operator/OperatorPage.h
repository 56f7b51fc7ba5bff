#pragma once

#include <QString>

class QHttpServerRequest;
class QHttpServerResponder;

// The operator's page under "/operator/": plain HTML, script and style compiled
// into the pond. The page holds nothing secret; it asks the operator for the
// admin token, keeps it in the tab's session storage and sends it with each
// admin call in the X-Admin-Token header, so the token never travels in an
// address. Every answer forbids framing and any script or style but these
// files, so a user's words that slipped through as markup still could not run.
class OperatorPage
{
public:
    static bool serves(const QString& path);
    static void handle(const QHttpServerRequest& request, QHttpServerResponder& responder);
};
