/*
 * Runs an HTTP/1.1 exchange on Qt's event loop, over a plain or TLS socket, and reports its end
 * through answered or failed, while abort() ends it without a signal. connectTo() takes an idle
 * connection from the pool or opens one, and sendRequest() writes the request on it. Arriving
 * bytes gather in _in, and parse() walks them from _pos as a state machine on _phase. A redirect
 * leads back into connectTo() under the same time limit. finish() and fail() clean up before they
 * emit, because a receiver may delete the object or start it again.
 */
#include "platform/http/HttpExchange.h"

#include "platform/http/HttpConnectionPool.h"

#include <QLocale>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// A chunk-size line is a hexadecimal number and perhaps an extension or two.
constexpr qsizetype MAX_CHUNK_LINE = 1024;
// What the socket takes from the system at a time: what waits unread is bounded
// by it, whatever the server sends.
constexpr qint64 READ_BUFFER = 64 * 1024;

// The characters HTTP allows in a token, such as a header's name; space and colon are not among
// them.
bool isTokenChar(char c)
{
    static constexpr QByteArrayView others("!#$%&'*+-.^_`|~");
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           others.contains(c);
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Empty text is refused, and so is a sign, which toInt() and toLongLong() would accept.
bool isDigits(QByteArrayView text)
{
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

QByteArray lowerTrimmed(QByteArrayView text)
{
    return text.trimmed().toByteArray().toLower();
}

// "/path?query" as the request line names it: the address without scheme,
// host and fragment, encoded as it was given.
QByteArray target(const QUrl& url)
{
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (url.hasQuery())
        path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return path;
}

// The idle time a server announces (Keep-Alive: timeout=N), 0 if none.
int announcedKeepMs(const QByteArray& keepAlive)
{
    for (const QByteArray& item : keepAlive.split(',')) {
        const QByteArray part = lowerTrimmed(item);
        if (!part.startsWith("timeout="))
            continue;
        const QByteArray digits = part.mid(8).trimmed();
        // Six digits at most keep the product within an int: 999999 gives 999999000, while seven
        // digits could pass 2147483647. "timeout=5, max=100" gives 5000.
        if (isDigits(digits) && digits.size() <= 6)
            return digits.toInt() * 1000;
    }
    return 0;
}

// Compares whole list items without regard to case, so "Keep-Alive, Close" holds "close" but
// "closed" does not. The token must be given in lower case, since only the items are lowered.
bool hasToken(const QByteArray& list, QByteArrayView token)
{
    for (const QByteArray& item : list.split(','))
        if (lowerTrimmed(item) == token)
            return true;
    return false;
}

} // namespace

// Gives the first of several headers of the same name, and an empty value both for a missing
// header and for an empty one. Where repeats matter, as for the length, onHeadersEnd() goes
// through the list itself.
QByteArray HttpExchange::Answer::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

HttpExchange::HttpExchange(QObject* parent) : QObject(parent)
{
    // Needed for an Answer to travel through a queued signal connection.
    qRegisterMetaType<HttpExchange::Answer>();
}

HttpExchange::~HttpExchange()
{
    // Deleting the socket as a child would not be enough: abort() also tells the pool that a
    // counted connection is gone, or its place under the origin's limit would stay taken.
    abort();
}

QByteArray HttpExchange::acceptLanguage()
{
    // Worded as Qt's own HTTP layer words it, which the service has always seen.
    const QLocale system = QLocale::system();
    // A system set to de_DE yields "de-DE,en,*", one set to en_US "en-US,*", and the C locale
    // "en,*".
    QString value;
    if (system.language() == QLocale::C)
        value = QStringLiteral("en,*");
    else if (system.language() == QLocale::English)
        value = system.name() + QStringLiteral(",*");
    else
        value = system.name() + QStringLiteral(",en,*");
    return value.replace(QLatin1Char('_'), QLatin1Char('-')).toLatin1();
}

void HttpExchange::start(const QByteArray& method, const QUrl& url, const Limits& limits,
                         const QByteArray& body, const QByteArray& contentType)
{
    _ended = false;
    _method = method.toUpper();
    // A body given with any other method is dropped here, as sendRequest() names a type and length
    // only for POST.
    _body = _method == "POST" ? body : QByteArray();
    _contentType = contentType;
    _limits = limits;
    // Reset here and not in connectTo(), so that the count, like the timer below, spans the whole
    // chain of redirects.
    _redirected = 0;
    _limit = new QTimer(this);
    _limit->setSingleShot(true);
    _limit->setTimerType(Qt::PreciseTimer);
    // On the whole exchange: a server that sends a byte now and then would never
    // trip a limit on silence.
    connect(_limit, &QTimer::timeout, this, [this] { fail(QStringLiteral("no answer in time")); });
    _limit->start(_limits.timeoutMs);
    connectTo(url);
}

void HttpExchange::abort()
{
    _ended = true;
    dropSocket();
    if (_limit) {
        _limit->stop();
        // Not deleted at once: its own timeout may have led here through fail().
        _limit->deleteLater();
        _limit = nullptr;
    }
}

void HttpExchange::connectTo(const QUrl& url)
{
    // Must come before _url changes, because dropSocket() reports the old connection to the pool
    // under the old address.
    dropSocket();
    _url = url;
    _in.clear();
    _pos = 0;
    _heard = false;
    _phase = Phase::StatusLine;
    _lines = 0;
    _headerBytes = 0;
    _remaining = 0;
    _answer = Answer();
    _reusable = false;

    const QString scheme = url.scheme().toLower();
    const bool tls = scheme == QLatin1String("https");
    if (!url.isValid() || url.host().isEmpty() || (!tls && scheme != QLatin1String("http"))) {
        failLater(QStringLiteral("no valid address"));
        return;
    }
    if (tls && !QSslSocket::supportsSsl()) {
        failLater(QStringLiteral("no TLS on this system"));
        return;
    }
    HttpConnectionPool* pool = HttpConnectionPool::shared();
    if (QAbstractSocket* kept = pool->take(url, _call == Call::Changing)) {
        // Checked open just now, and written at once: nothing can have come
        // between, so a request that goes out on it goes out once.
        _counted = true;
        kept->setParent(this);
        watch(kept);
        // Called directly, because the signals that start the request on a new connection were
        // sent long ago on this one.
        sendRequest();
        return;
    }
    // A refusal does not stop the exchange. The connection is opened all the same, but
    // sendRequest() asks the server to close it and keepConnection() will not hand it to the pool.
    _counted = pool->admit(url);
    QAbstractSocket* socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
    socket->setReadBufferSize(READ_BUFFER);
    socket->setProxy(HttpConnectionPool::proxyFor(url));
    watch(socket);
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
        QSslConfiguration tlsConfig = ssl->sslConfiguration();
        // Kept so that the next connection resumes it: a round trip or two less.
        tlsConfig.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
        const QByteArray ticket = pool->sessionTicket(url);
        if (!ticket.isEmpty())
            tlsConfig.setSessionTicket(ticket);
        ssl->setSslConfiguration(tlsConfig);
        // Runs on two signals because a TLS 1.3 server sends its tickets after the handshake, when
        // encrypted has already been reported. The pool ignores an empty ticket, so running too
        // early does not wipe a stored one.
        const auto keepTicket = [ssl, url] {
            HttpConnectionPool::shared()->keepSessionTicket(
                url, ssl->sslConfiguration().sessionTicket());
        };
        connect(ssl, &QSslSocket::encrypted, this, keepTicket);
        connect(ssl, &QSslSocket::newSessionTicketReceived, this, keepTicket);
        connect(ssl, &QSslSocket::encrypted, this, &HttpExchange::sendRequest);
        ssl->connectToHostEncrypted(url.host(), port);
    } else {
        connect(socket, &QAbstractSocket::connected, this, &HttpExchange::sendRequest);
        socket->connectToHost(url.host(), port);
    }
}

// An error and the disconnect after it both lead to onClosed(). Whichever comes first settles the
// matter, since ending the exchange cuts the socket's connections to this object.
void HttpExchange::watch(QAbstractSocket* socket)
{
    _socket = socket;
    connect(socket, &QIODevice::readyRead, this, &HttpExchange::onReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpExchange::onClosed);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::onClosed);
}

void HttpExchange::sendRequest()
{
    QByteArray head = _method + ' ' + target(_url) + " HTTP/1.1\r\n";
    head +=
        "Host: " + _url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1() + "\r\n";
    // One over the origin's kept connections is not kept: the server may close
    // it at once.
    if (!_counted)
        head += "Connection: close\r\n";
    // Asks for the body unpacked, as nothing here decodes one: onHeadersEnd() fails an answer that
    // comes encoded anyway.
    head += "Accept-Encoding: identity\r\n";
    head += "Accept-Language: " + acceptLanguage() + "\r\n";
    head += "User-Agent: Mozilla/5.0\r\n";
    if (_method == "POST") {
        if (!_contentType.isEmpty())
            head += "Content-Type: " + _contentType + "\r\n";
        // Sent for an empty body too, as 0, so that the server does not wait for one.
        head += "Content-Length: " + QByteArray::number(_body.size()) + "\r\n";
    }
    head += "\r\n";
    _socket->write(head + _body);
}

void HttpExchange::onReadyRead()
{
    if (_ended || !_socket)
        return;
    const QByteArray data = _socket->readAll();
    // onClosed() also calls this when nothing is left to read. _heard must then stay false, as it
    // tells an answer cut short from none at all.
    if (data.isEmpty())
        return;
    _heard = true;
    _in += data;
    parse();
}

void HttpExchange::onClosed()
{
    if (_ended || !_socket)
        return;
    const QPointer<HttpExchange> self(this);
    const QAbstractSocket* closed = _socket;
    // What came before the end is read first: it may be the whole answer, or a
    // redirect, which goes on on a new connection.
    onReadyRead();
    // Reading may have finished the exchange, deleted it through a receiver, or moved it to
    // another socket by a redirect. In each case this close no longer concerns it.
    if (!self || _ended || _socket != closed)
        return;
    if (_phase == Phase::UntilClose) {
        finish();
        return;
    }
    if (_heard) {
        fail(QStringLiteral("answer cut short"));
        return;
    }
    // Refused, unreachable, or taken and closed without a word.
    fail(_socket->error() == QAbstractSocket::RemoteHostClosedError
             ? QStringLiteral("closed without an answer")
             : _socket->errorString());
}

// Takes steps until one needs more bytes than have come or the exchange ends. A step that lacks
// bytes leaves _pos and _phase as they are, so the next call takes it up again wherever the
// network split the data.
bool HttpExchange::parse()
{
    const QPointer<HttpExchange> self(this);
    bool going = true;
    while (going && self && !_ended) {
        const qsizetype available = _in.size() - _pos;
        switch (_phase) {
        case Phase::StatusLine:
        case Phase::Headers:
        case Phase::Trailers: {
            QByteArray line;
            if (!takeHeaderLine(&line)) {
                going = false;
                break;
            }
            // Trailer lines are read and dropped, though takeHeaderLine() still counts them
            // against the header limits. The empty line after them ends the chunked answer.
            if (_phase == Phase::StatusLine)
                going = onStatusLine(line);
            else if (_phase == Phase::Headers)
                going = line.isEmpty() ? onHeadersEnd() : onHeaderLine(line);
            else if (line.isEmpty())
                finish();
            break;
        }
        case Phase::Body:
            // Takes no more than the announced length. Bytes beyond it stay in _in, where
            // keepConnection() sees them and lets the connection go.
            going = available > 0 && takeBody(std::min<qint64>(available, _remaining));
            if (going && _remaining == 0)
                finish();
            break;
        case Phase::UntilClose:
            // _remaining falls below zero here, which does no harm because this phase never reads
            // it.
            going = available > 0 && takeBody(available);
            break;
        // For "5\r\nhello\r\n0\r\n\r\n", ChunkSize sets _remaining to 5, ChunkData takes "hello",
        // ChunkEnd takes the empty line after it, and the size 0 leads to Trailers, where the last
        // empty line finishes.
        case Phase::ChunkSize:
        case Phase::ChunkEnd: {
            const qsizetype end = _in.indexOf('\n', _pos);
            if (end < 0) {
                if (available > MAX_CHUNK_LINE)
                    fail(QStringLiteral("broken chunk"));
                going = false;
                break;
            }
            QByteArray line = _in.mid(_pos, end - _pos);
            _pos = end + 1;
            if (line.endsWith('\r'))
                line.chop(1);
            if (_phase == Phase::ChunkSize) {
                going = onChunkSizeLine(line);
            } else if (!line.isEmpty()) {
                fail(QStringLiteral("broken chunk"));
            } else {
                _phase = Phase::ChunkSize;
            }
            break;
        }
        case Phase::ChunkData:
            going = available > 0 && takeBody(std::min<qint64>(available, _remaining));
            if (going && _remaining == 0)
                _phase = Phase::ChunkEnd;
            break;
        case Phase::Ended:
            going = false;
            break;
        }
    }
    // A receiver of answered or failed may have deleted the exchange, so no member may be touched
    // before this check.
    if (!self)
        return false;
    // Used bytes are cut off once per call instead of after each line, which would move the rest
    // of the buffer every time. A redirect has already emptied _in and set _pos to 0.
    if (_pos > 0) {
        _in.remove(0, _pos);
        _pos = 0;
    }
    return !_ended;
}

bool HttpExchange::takeHeaderLine(QByteArray* line)
{
    const qsizetype end = _in.indexOf('\n', _pos);
    // Counted before the line is whole: a line that never ends is stopped as
    // soon as it is too long.
    const qint64 taken = end < 0 ? _in.size() - _pos : end + 1 - _pos;
    if (_headerBytes + taken > _limits.headerBytes) {
        fail(QStringLiteral("header block too large"));
        return false;
    }
    if (end < 0)
        return false;
    // Added only for a whole line: an unfinished one is measured again from its start when more
    // bytes come, and would otherwise count twice.
    _headerBytes += taken;
    *line = _in.mid(_pos, end - _pos);
    _pos = end + 1;
    if (line->endsWith('\r'))
        line->chop(1);
    // The status line and the empty line that ends a block do not count; folded lines and trailers
    // do.
    if (!line->isEmpty() && _phase != Phase::StatusLine && ++_lines > _limits.headerLines) {
        fail(QStringLiteral("too many header lines"));
        return false;
    }
    return true;
}

// "HTTP/1.1 200" is exactly 12 characters and passes without a reason. "HTTP/1.1 2000" fails
// because its thirteenth character is not a space.
bool HttpExchange::onStatusLine(const QByteArray& line)
{
    // "HTTP/1.x 200 Reason", the reason optional.
    const bool shaped = line.size() >= 12 && line.startsWith("HTTP/1.") && line.at(7) >= '0' &&
                        line.at(7) <= '9' && line.at(8) == ' ' &&
                        isDigits(QByteArrayView(line).sliced(9, 3)) &&
                        (line.size() == 12 || line.at(12) == ' ');
    if (!shaped) {
        fail(QStringLiteral("broken status line"));
        return false;
    }
    _answer.status = line.mid(9, 3).toInt();
    // An HTTP/1.0 server closes unless asked otherwise, which we never do.
    _reusable = line.at(7) != '0';
    _phase = Phase::Headers;
    return true;
}

bool HttpExchange::onHeaderLine(const QByteArray& line)
{
    if (line.startsWith(' ') || line.startsWith('\t')) {
        // A value folded onto the next line goes on with a space.
        if (_answer.headers.isEmpty()) {
            fail(QStringLiteral("broken header"));
            return false;
        }
        QByteArray& value = _answer.headers.last().second;
        value = (value + ' ' + line.trimmed()).trimmed();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    // The name must be a token right up to the colon, so "Name : x" and ": x" both fail.
    if (colon < 0 || !isToken(QByteArrayView(line).first(colon))) {
        fail(QStringLiteral("broken header"));
        return false;
    }
    _answer.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    return true;
}

// Decides from status and headers how the body ends, and returns true when parse() is to go on.
// The order matters: interim answers and redirects go first because their bodies are not wanted,
// 204 and 304 have no body even if a length is named, and chunked coding overrides Content-Length.
bool HttpExchange::onHeadersEnd()
{
    const int status = _answer.status;
    if (status == 101) {
        fail(QStringLiteral("protocol switch"));
        return false;
    }
    if (status >= 100 && status < 200) {
        // An interim answer; the real one follows, under the same limits.
        _answer = Answer();
        _phase = Phase::StatusLine;
        return true;
    }
    // True means the redirect was followed or has failed the exchange. Either way nothing more of
    // this answer may be parsed, as _in and _phase may already belong to the next connection.
    if (redirect())
        return false;

    const QByteArray contentCoding = lowerTrimmed(_answer.header("Content-Encoding"));
    if (!contentCoding.isEmpty() && contentCoding != "identity") {
        fail(QStringLiteral("answer encoded"));
        return false;
    }
    // Gathered from all headers of these names, so "5, 5" in one header and 5 in two of them give
    // the same list. Equal lengths are accepted; 5 and 6 together fail below.
    QList<QByteArray> codings;
    QList<QByteArray> lengths;
    for (const auto& [name, value] : _answer.headers) {
        const bool coding = name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;
        const bool length = name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        if (coding || length)
            for (const QByteArray& item : value.split(','))
                (coding ? codings : lengths).append(lowerTrimmed(item));
    }
    codings.removeAll(QByteArray());
    codings.removeAll(QByteArray("identity"));
    if (std::any_of(codings.begin(), codings.end(),
                    [](const QByteArray& c) { return c != "chunked"; })) {
        fail(QStringLiteral("answer encoded"));
        return false;
    }

    if (hasToken(_answer.header("Connection"), "close"))
        _reusable = false;
    if (status == 204 || status == 304) {
        finish();
        return false;
    }
    if (!codings.isEmpty()) {
        _phase = Phase::ChunkSize;
        return true;
    }
    // Only the close marks the end of such an answer, so its connection cannot serve another
    // request.
    if (lengths.isEmpty()) {
        _reusable = false;
        _phase = Phase::UntilClose;
        return true;
    }
    // Eighteen digits always fit a qint64, whose largest value has nineteen.
    const bool agreed = std::all_of(lengths.begin(), lengths.end(), [&](const QByteArray& l) {
        return l == lengths.first() && isDigits(l) && l.size() <= 18;
    });
    if (!agreed) {
        fail(QStringLiteral("broken Content-Length"));
        return false;
    }
    _remaining = lengths.first().toLongLong();
    if (_remaining > _limits.bodyBytes) {
        fail(QStringLiteral("answer too large"));
        return false;
    }
    // Finished here because the Body phase waits for at least one byte, which would never come.
    if (_remaining == 0) {
        finish();
        return false;
    }
    _phase = Phase::Body;
    return true;
}

// "1a;name=x" announces 26 bytes. Fifteen hexadecimal digits stay below 2^60, so the sum with the
// body's size cannot overflow. The signs are refused by hand because toLongLong() accepts them.
bool HttpExchange::onChunkSizeLine(const QByteArray& line)
{
    const qsizetype extension = line.indexOf(';');
    const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
    bool ok = false;
    const qint64 size = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : 0;
    if (!ok || digits.startsWith('-') || digits.startsWith('+')) {
        fail(QStringLiteral("broken chunk"));
        return false;
    }
    if (_answer.body.size() + size > _limits.bodyBytes) {
        fail(QStringLiteral("answer too large"));
        return false;
    }
    _remaining = size;
    _phase = size == 0 ? Phase::Trailers : Phase::ChunkData;
    return true;
}

// Expects that count bytes are waiting at _pos. Announced sizes were checked against the limit
// before, but an answer that runs until the close is held to it only here.
bool HttpExchange::takeBody(qint64 count)
{
    if (_answer.body.size() + count > _limits.bodyBytes) {
        fail(QStringLiteral("answer too large"));
        return false;
    }
    _answer.body.append(_in.constData() + _pos, count);
    _pos += count;
    _remaining -= count;
    return true;
}

// False leaves the answer to be delivered as it is, with its 3xx status: when there is no
// Location, the redirects are used up, or the new address is unusable or would step down from
// https to http.
bool HttpExchange::redirect()
{
    const int status = _answer.status;
    const bool redirecting =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    const QByteArray location = _answer.header("Location");
    if (!redirecting || location.isEmpty() || _redirected >= MAX_REDIRECTS)
        return false;
    const QUrl next = _url.resolved(QUrl::fromEncoded(location));
    const QString scheme = next.scheme().toLower();
    const bool safe = scheme == QLatin1String("https") ||
                      (scheme == QLatin1String("http") &&
                       _url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0);
    if (!next.isValid() || next.host().isEmpty() || !safe)
        return false;
    if (!allowed(next)) {
        fail(QStringLiteral("redirect to another host"));
        return true;
    }
    ++_redirected;
    // These go on as a GET without a body. A 307 or 308 keeps the method, so a POST is sent again
    // with its body.
    if (status == 303 || (_method == "POST" && (status == 301 || status == 302))) {
        _method = "GET";
        _body.clear();
        _contentType.clear();
    }
    connectTo(next);
    return true;
}

// Compares with the address that has just answered, not with the first one of the chain.
bool HttpExchange::allowed(const QUrl& next) const
{
    const bool sameHost = next.host().compare(_url.host(), Qt::CaseInsensitive) == 0;
    switch (_redirects) {
    case Redirects::SameOrigin:
        return HttpConnectionPool::origin(next) == HttpConnectionPool::origin(_url);
    case Redirects::SameHost:
        // Another port may be another server: only the move to https changes it.
        return HttpConnectionPool::origin(next) == HttpConnectionPool::origin(_url) ||
               (sameHost &&
                _url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 &&
                next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0);
    // The step from https down to http was already refused by redirect().
    case Redirects::NoLessSafe:
        return true;
    }
    return false;
}

void HttpExchange::finish()
{
    if (_ended)
        return;
    // Must come first: it still needs the Keep-Alive header that the next line moves away, and the
    // socket that abort() would close.
    keepConnection();
    // Moved to a local because a receiver may delete this object or start it anew while the signal
    // is still being delivered.
    const Answer answer = std::move(_answer);
    _phase = Phase::Ended;
    abort();
    Q_EMIT answered(answer);
}

void HttpExchange::keepConnection()
{
    // Bytes after the answer answer nothing we asked: the connection is out of step.
    if (!_socket || !_counted || !_reusable || _pos < _in.size())
        return;
    QAbstractSocket* socket = _socket;
    // Let go before the socket is given back, so that the abort() in finish() neither closes it
    // nor reports it to the pool a second time.
    _socket = nullptr;
    _counted = false;
    socket->disconnect(this);
    if (auto* ssl = qobject_cast<QSslSocket*>(socket))
        HttpConnectionPool::shared()->keepSessionTicket(_url,
                                                        ssl->sslConfiguration().sessionTicket());
    HttpConnectionPool::shared()->giveBack(_url, socket,
                                           announcedKeepMs(_answer.header("Keep-Alive")));
}

void HttpExchange::fail(const QString& reason)
{
    if (_ended)
        return;
    _phase = Phase::Ended;
    abort();
    Q_EMIT failed(reason);
}

// Waits for the event loop, so that start() returns before failed is emitted. The timer is bound
// to this object and does not fire once it is deleted.
void HttpExchange::failLater(const QString& reason)
{
    QTimer::singleShot(0, this, [this, reason] { fail(reason); });
}

void HttpExchange::dropSocket()
{
    if (!_socket)
        return;
    // Its own signal may be what brought us here: it goes once that returns.
    QAbstractSocket* socket = _socket;
    _socket = nullptr;
    if (_counted)
        HttpConnectionPool::shared()->closed(_url);
    _counted = false;
    // Before abort(), which emits disconnected and would otherwise bring onClosed() into the
    // middle of the cleanup.
    socket->disconnect(this);
    // Without a parent the socket outlives this object until its deferred deletion, even when the
    // destructor brought us here.
    socket->setParent(nullptr);
    socket->abort();
    socket->deleteLater();
}
