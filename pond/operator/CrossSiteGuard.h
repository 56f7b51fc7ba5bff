#pragma once

class QHttpServerRequest;

// Tells a request that a browser sent on behalf of another site from one the
// pond's own pages sent. Browsers say where a request comes from (Origin,
// Sec-Fetch-Site); a page of another site that learned the admin token, or a
// site that a DNS trick pointed at loopback, is refused, while programs that
// send neither header (curl, the tests, the cameras) are not affected.
class CrossSiteGuard
{
public:
    static bool isForeign(const QHttpServerRequest& request);
};
