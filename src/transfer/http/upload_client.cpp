/*
 * Posts a file with libcurl on a thread of its own and lets coroutines on the client's thread wait
 * for the connection and the reply. The constructor checks the URI and headers, builds a Transfer
 * and starts its run(), which drives libcurl in short steps and checks the time limits between
 * them. libcurl's callbacks run inside those steps, so they share the Transfer's fields without a
 * lock; only the stop flag is set from outside. Results travel back as queued calls to
 * onConnected() and onFinished(), which set the state that connected() and response() wait for.
 */
#include "transfer/http/upload_client.h"

#include "platform/errors.h"
#include "transfer/http/tcp_send_queue.h"

#include <QElapsedTimer>
#include <QFile>

#include <curl/curl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace corvane {

namespace {

// A phone's reply is a short JSON text; more than this is not a reply.
constexpr qsizetype kResponseBodyLimit = 1024 * 1024;

// A header field name: visible characters without separators (RFC 9110 token).
bool isToken(const QByteArray &name)
{
    static const QByteArray separators("()<>@,;:\\\"/[]?={}");
    // The range check drops spaces, controls and bytes above ASCII, whether char is signed or not.
    // The empty name needs its own test, as all_of() holds for no characters.
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return c > 0x20 && c < 0x7f && !separators.contains(c);
    });
}

// A value that stays one header: no line breaks or other controls but the tab.
bool isFieldValue(const QByteArray &value)
{
    return std::none_of(value.begin(), value.end(), [](char c) {
        // As unsigned, the bytes of UTF-8 text are 0x80 and up and pass; as signed char they would
        // be negative and look like controls.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

// The header lines after Host, in order. The empty "Accept:" and "Expect:"
// keep libcurl from adding its own.
QList<QByteArray> headerLines(const QList<std::pair<QByteArray, QByteArray>> &headers, qint64 length)
{
    QList<QByteArray> lines{"Accept:", "Expect:", "Content-Type: application/octet-stream",
                            "Content-Length: " + QByteArray::number(length)};
    for (const auto &[name, value] : headers) {
        // Checked before joining, since a line break in either part would start another header.
        // The message shows the name percent-encoded, so a name "a\nb" reads a%0Ab.
        if (!isToken(name) || !isFieldValue(value))
            throw PlatformError(QStringLiteral("http-bad-header"),
                                QStringLiteral("The header %1 cannot be sent").arg(QString::fromLatin1(name.toPercentEncoding())));
        lines.append(name + ": " + value);
    }
    // One upload per connection.
    lines.append("Connection: close");
    return lines;
}

// Our code for what libcurl reports; its own text says the rest.
QString errorCode(CURLcode result)
{
    // Groups libcurl's many results into a few codes. outcome() compares against
    // "http-connect-failed" to name the address, so that text must match in both places.
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("http-connect-failed");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("http-tls-failed");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("connection-closed");
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("http-bad-response");
    default:
        return QStringLiteral("http-failed");
    }
}

void initialiseCurl()
{
    // Once, before any upload's thread starts.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    // The static keeps the first result, so after a failed initialisation each later upload raises
    // here too.
    if (initialised != CURLE_OK)
        throw PlatformError(QStringLiteral("http-failed"), QString::fromUtf8(curl_easy_strerror(initialised)));
}

// CURL and CURLM are both void: one deleter each.
struct EasyHandleDeleter
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct MultiHandleDeleter
{
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

} // namespace

// The upload as its thread sees it: libcurl's handles, the file, and the
// watch over the limits. run() is the thread; the client only calls stop()
// and reads nothing else while the thread runs. It reports to the client
// through queued calls, which the client outlives: it joins the thread first.
class UploadClient::Transfer final
{
public:
    // Runs on the client's thread, before the upload's thread exists. If it throws, the destructor
    // does not run, but the handles already made are freed by their own members.
    Transfer(UploadClient *client, const QUrl &uri, const QList<QByteArray> &headerLines, QString path, qint64 length,
             UploadClientLimits limits)
        : m_client(client)
        , m_secure(uri.scheme() == QLatin1String("https"))
        , m_file(std::move(path))
        , m_length(length)
        , m_remaining(length)
        , m_limits(limits)
        , m_url(uri.adjusted(QUrl::RemoveUserInfo).toString(QUrl::FullyEncoded).toUtf8())
        , m_address(uri.host() + QLatin1Char(':') + QString::number(uri.port(m_secure ? 443 : 80)))
        , m_multi(curl_multi_init())
        , m_easy(curl_easy_init())
    {
        if (!m_multi || !m_easy)
            throw PlatformError(QStringLiteral("http-failed"), QStringLiteral("Cannot start an upload"));
        curl_slist *list = nullptr;
        for (const QByteArray &line : headerLines) {
            // libcurl copies the text of each line. On failure it returns null and leaves the old
            // list as it was, so that list must still be freed.
            curl_slist *longer = curl_slist_append(list, line.constData());
            if (!longer) {
                curl_slist_free_all(list);
                throw PlatformError(QStringLiteral("http-failed"), QStringLiteral("Cannot start an upload"));
            }
            list = longer;
        }
        m_headers.reset(list);
        CURL *easy = m_easy.get();
        curl_easy_setopt(easy, CURLOPT_URL, m_url.constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_PROXY, ""); // a phone on the local network
        curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L); // the path as the phone wrote it
        // Without this, libcurl may use signals for its timeouts, which does not suit a process
        // with several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
        // libcurl keeps the pointer and copies nothing, so the list must outlive the easy handle's
        // use of it.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers.get());
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(kBlockSize));
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorText);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &Transfer::onSocketOpened);
        // The callbacks get this object's address, so it must stay where it is for as long as the
        // easy handle lives.
        curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Transfer::onSocketClosing);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::onPrerequest);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        if (curl_multi_add_handle(m_multi.get(), easy) != CURLM_OK)
            throw PlatformError(QStringLiteral("http-failed"), QStringLiteral("Cannot start an upload"));
    }

    ~Transfer()
    {
        // After run() the easy handle is already gone. This covers a Transfer whose thread never
        // started, and takes the handle off the multi handle before either is freed.
        if (m_easy)
            curl_multi_remove_handle(m_multi.get(), m_easy.get());
    }

    Q_DISABLE_COPY_MOVE(Transfer)

    // From the client's thread: the thread ends at its next step.
    void stop()
    {
        // The flag is set before the wakeup, so the loop in perform() finds it when its poll
        // returns early. run() leaves the multi handle in place, so a call after the thread has
        // ended does no harm.
        m_stopped = true;
        curl_multi_wakeup(m_multi.get());
    }

    void run()
    {
        std::optional<Response> response;
        std::exception_ptr failure;
        // An exception leaving the thread's function would end the program, so each one is carried
        // to the client as a pointer instead.
        try {
            response = perform();
        } catch (...) {
            failure = std::current_exception();
        }
        // Given up: the phone learns it at once, and what waits unsent is
        // dropped (see onSocketClosing).
        m_givenUp = m_givenUp || !response;
        curl_multi_remove_handle(m_multi.get(), m_easy.get());
        m_easy.reset(); // closes a connection given up; the multi handle keeps a finished one
        m_file.close();
        UploadClient *client = m_client;
        // The last step of the thread. Exactly one of response and failure is set, and response()
        // relies on that when it reads the result.
        QMetaObject::invokeMethod(client, [client, response, failure] { client->onFinished(response, failure); }, Qt::QueuedConnection);
    }

private:
    Response perform()
    {
        m_sinceStart.start();
        // The limits are checked once per tick, an eighth of the shortest one within 5 to 250 ms:
        // a shortest limit of 1000 ms gives 125 ms, 20 ms gives 5, and 10 s gives 250.
        const auto tick = std::clamp(std::min({m_limits.connect, m_limits.stall, m_limits.response}) / 8,
                                     std::chrono::milliseconds(5), std::chrono::milliseconds(250));
        for (;;) {
            int running = 0;
            const CURLMcode step = curl_multi_perform(m_multi.get(), &running);
            if (step != CURLM_OK)
                throw PlatformError(QStringLiteral("http-failed"), QString::fromUtf8(curl_multi_strerror(step)));
            // Tested before the stop flag, so a transfer that has already ended reports its own
            // result.
            if (running == 0)
                return outcome();
            if (m_stopped)
                throw CancelledError(QStringLiteral("The upload"));
            watchLimits();
            curl_multi_poll(m_multi.get(), nullptr, 0, static_cast<int>(tick.count()), nullptr);
        }
    }

    // Raises the error of a limit that has passed.
    void watchLimits()
    {
        // Three phases, each with its own clock: connecting, sending the body, and waiting for the
        // reply once the phone has everything.
        if (!m_connected) {
            if (m_sinceStart.hasExpired(m_limits.connect.count())) {
                sockaddr_storage peer{};
                socklen_t size = sizeof peer;
                // A peer name exists only on a connected socket. With TCP up on an https upload,
                // the handshake is what took too long; otherwise the connection itself is named.
                const bool tcpUp = m_socket != CURL_SOCKET_BAD && ::getpeername(m_socket, reinterpret_cast<sockaddr *>(&peer), &size) == 0;
                throw TimeoutError(m_secure && tcpUp ? QStringLiteral("the TLS handshake") : QStringLiteral("the HTTP connection"),
                                   static_cast<int>(m_limits.connect.count()));
            }
            return;
        }
        if (bodyHasLeft()) {
            if (m_sinceBodyLeft.hasExpired(m_limits.response.count()))
                throw TimeoutError(QStringLiteral("the upload's response"), static_cast<int>(m_limits.response.count()));
            return;
        }
        // Progress is the phone taking bytes, not the system queueing them.
        const qint64 pending = (m_length - uploaded()) + unacknowledgedBytes(m_socket);
        if (pending < m_leastPending) {
            m_leastPending = pending;
            m_sinceProgress.start();
        } else if (m_sinceProgress.hasExpired(m_limits.stall.count())) {
            throw PlatformError(QStringLiteral("http-upload-stalled"),
                                QStringLiteral("No byte of the upload left for %1 ms").arg(m_limits.stall.count()));
        }
    }

    // Whether the phone has acknowledged every byte of the request; once it
    // has, the response limit runs.
    bool bodyHasLeft()
    {
        // The timer doubles as the flag: once started it stays valid, so the answer never turns
        // back to false, even after the socket has closed. onHeader() asks too, so a reply that
        // comes between two ticks is judged by the state at that moment.
        if (!m_sinceBodyLeft.isValid() && m_connected && uploaded() == m_length && unacknowledgedBytes(m_socket) == 0)
            m_sinceBodyLeft.start();
        return m_sinceBodyLeft.isValid();
    }

    qint64 uploaded() const
    {
        curl_off_t sent = 0;
        curl_easy_getinfo(m_easy.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
        return static_cast<qint64>(sent);
    }

    Response outcome()
    {
        CURLcode result = CURLE_OK;
        int left = 0;
        // The multi handle holds a single transfer, so there is one result to find.
        while (const CURLMsg *message = curl_multi_info_read(m_multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
        }
        // Our own reasons come first: a callback that stops the transfer makes libcurl report a
        // general error, which would hide the failed read, the early reply or the oversized body.
        if (m_readFailure)
            std::rethrow_exception(m_readFailure);
        if (m_earlyStatus)
            throw PlatformError(QStringLiteral("http-early-reply"),
                                QStringLiteral("The phone answered before the file was sent (HTTP %1)").arg(m_earlyStatus));
        if (m_body.size() > kResponseBodyLimit)
            throw PlatformError(QStringLiteral("http-bad-response"), QStringLiteral("The reply is longer than 1 MiB"));
        if (result != CURLE_OK) {
            long systemError = 0;
            curl_easy_getinfo(m_easy.get(), CURLINFO_OS_ERRNO, &systemError);
            std::optional<QString> cause;
            // Zero means that no system call failed, and the error then carries no cause.
            if (systemError != 0)
                cause = qt_error_string(static_cast<int>(systemError));
            const QString code = errorCode(result);
            if (code == QLatin1String("http-connect-failed"))
                throw PlatformError(code, QStringLiteral("Cannot connect to ") + m_address, cause);
            // The error buffer has the details of this transfer; the fixed text for the code
            // stands in when libcurl left the buffer empty.
            throw PlatformError(code, m_errorText[0] ? QString::fromUtf8(m_errorText) : QString::fromUtf8(curl_easy_strerror(result)), cause);
        }
        long status = 0;
        curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
        return Response{static_cast<int>(status), m_body};
    }

    // The connection's socket, for what libcurl does not tell: whether TCP is
    // up and what the phone has acknowledged.
    static int onSocketOpened(void *self, curl_socket_t socket, curlsocktype)
    {
        // Called before the socket connects, so watchLimits() can ask about a connection still
        // being made.
        static_cast<Transfer *>(self)->m_socket = socket;
        return CURL_SOCKOPT_OK;
    }

    static int onSocketClosing(void *self, curl_socket_t socket)
    {
        auto *transfer = static_cast<Transfer *>(self);
        // An attempt at another address may be closed while m_socket names a newer one, so only a
        // match clears it.
        if (socket == transfer->m_socket)
            transfer->m_socket = CURL_SOCKET_BAD;
        // Must come before the close. run() and the callbacks set m_givenUp before libcurl gets to
        // close the connection, or the unsent bytes would still go out.
        if (transfer->m_givenUp)
            resetOnClose(socket);
        return ::close(socket);
    }

    // libcurl calls this when the connection, with TLS if used, is ready and the request has not
    // been sent. The connect limit ends here and the stall clock starts.
    static int onPrerequest(void *self, char *, char *, int, int)
    {
        auto *transfer = static_cast<Transfer *>(self);
        transfer->m_connected = true;
        // One more than the body, so that even a pending count of the whole body is lower and
        // counts as a first step.
        transfer->m_leastPending = transfer->m_length + 1;
        transfer->m_sinceProgress.start();
        UploadClient *client = transfer->m_client;
        QMetaObject::invokeMethod(client, [client] { client->onConnected(); }, Qt::QueuedConnection);
        return CURL_PREREQFUNC_OK;
    }

    static size_t onRead(char *buffer, size_t size, size_t count, void *self)
    {
        auto *transfer = static_cast<Transfer *>(self);
        // Never more than the announced length: a file that has grown since is sent only up to it.
        const qint64 wanted = std::min(static_cast<qint64>(size * count), transfer->m_remaining);
        if (transfer->m_stopped)
            return CURL_READFUNC_ABORT;
        // Zero tells libcurl that the body is complete. An upload of length 0 ends here without
        // opening the file.
        if (wanted <= 0)
            return 0;
        QFile &file = transfer->m_file;
        // Opened at the first read, on the upload's thread. Unbuffered, because libcurl's own
        // buffer is large and a second one would only add a copy.
        if (!file.isOpen() && !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            transfer->m_readFailure = std::make_exception_ptr(FileSystemError(QStringLiteral("Cannot open file: ") + file.errorString(), file.fileName()));
            transfer->m_givenUp = true;
            return CURL_READFUNC_ABORT;
        }
        const qint64 read = file.read(buffer, wanted);
        // Zero bytes here means the file is shorter than its Content-Length. The request cannot be
        // completed then, so it is given up like a read error.
        if (read <= 0) {
            transfer->m_readFailure = std::make_exception_ptr(FileSystemError(
                read < 0 ? QStringLiteral("Cannot read file: ") + file.errorString() : QStringLiteral("The file ended before its announced length"),
                file.fileName()));
            transfer->m_givenUp = true;
            return CURL_READFUNC_ABORT;
        }
        transfer->m_remaining -= read;
        // The file is not held open while the reply is awaited.
        if (transfer->m_remaining == 0)
            file.close();
        // The progress moves by whole blocks, and by the rest at the end.
        transfer->m_unreported += read;
        if (transfer->m_unreported >= kBlockSize || transfer->m_remaining == 0) {
            const qint64 handed = std::exchange(transfer->m_unreported, 0);
            UploadClient *client = transfer->m_client;
            QMetaObject::invokeMethod(client, [client, handed] { Q_EMIT client->blockHanded(handed); }, Qt::QueuedConnection);
        }
        return static_cast<size_t>(read);
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        auto *transfer = static_cast<Transfer *>(self);
        const size_t length = size * count;
        // Wraps libcurl's buffer without a copy, so the line must not be kept after this call.
        const QByteArray line = QByteArray::fromRawData(data, static_cast<qsizetype>(length));
        if (line.startsWith("HTTP/")) {
            // The status line; interim replies (1xx) do not count.
            const int status = line.mid(line.indexOf(' ') + 1, 3).toInt();
            // "HTTP/1.1 200 OK" gives 200. A refusal such as 413 passes even when early, and
            // outcome() can return it as the response.
            if (status >= 200 && status <= 299 && !transfer->bodyHasLeft()) {
                transfer->m_earlyStatus = status;
                transfer->m_givenUp = true;
                return 0; // ends the transfer
            }
        }
        return length;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *self)
    {
        auto *transfer = static_cast<Transfer *>(self);
        const size_t length = size * count;
        transfer->m_body.append(data, static_cast<qsizetype>(length));
        // Returning less than was offered makes libcurl stop. The excess stays in m_body, where
        // outcome() finds it and names the reason; exactly 1 MiB still passes.
        return transfer->m_body.size() > kResponseBodyLimit ? 0 : length;
    }

    UploadClient *m_client;
    const bool m_secure;
    QFile m_file;
    const qint64 m_length;
    // Bytes still to be read from the file. It runs ahead of what uploaded() counts, as libcurl
    // may hold a block it has not sent.
    qint64 m_remaining;
    qint64 m_unreported = 0;
    const UploadClientLimits m_limits;
    const QByteArray m_url;
    const QString m_address; // host:port, for the failure to reach it
    // Released in the reverse order: the easy handle first, then the
    // connections the multi handle keeps, then the header lines they used.
    std::unique_ptr<curl_slist, HeaderListDeleter> m_headers;
    std::unique_ptr<CURLM, MultiHandleDeleter> m_multi;
    std::unique_ptr<CURL, EasyHandleDeleter> m_easy;
    char m_errorText[CURL_ERROR_SIZE] = {};
    // The one field written by the client's thread while run() is going, hence atomic.
    std::atomic<bool> m_stopped{false};
    curl_socket_t m_socket = CURL_SOCKET_BAD;
    bool m_connected = false;
    bool m_givenUp = false;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceProgress;
    QElapsedTimer m_sinceBodyLeft;
    // The lowest pending count seen so far; only a new low counts as progress.
    qint64 m_leastPending = 0;
    int m_earlyStatus = 0;
    std::exception_ptr m_readFailure;
    QByteArray m_body;
};

UploadClient::UploadClient(QObject *owner, QUrl uri, QList<std::pair<QByteArray, QByteArray>> headers, QString path,
                           qint64 length, UploadClientLimits limits)
    : m_waiter(PlatformError(QStringLiteral("upload-closed"), QStringLiteral("The upload was closed")))
{
    const bool secure = uri.scheme() == QLatin1String("https");
    if (!secure && uri.scheme() != QLatin1String("http"))
        throw PlatformError(QStringLiteral("upload-unsupported-scheme"), QStringLiteral("Cannot upload to ") + uri.toDisplayString());
    // These checks come before any handle or thread is made, so a bad URI or header raises
    // straight from the constructor.
    if (uri.host().isEmpty())
        throw PlatformError(QStringLiteral("upload-no-host"), QStringLiteral("No host to upload to: ") + uri.toDisplayString());
    const QList<QByteArray> lines = headerLines(headers, length);
    initialiseCurl();
    m_transfer = std::make_unique<Transfer>(this, uri, lines, std::move(path), length, limits);
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { m_waiter.abandon(); });
    // Started last: nothing after it can throw, which would destroy a thread that has not been
    // joined. The Transfer must exist by then, as the thread uses it at once.
    m_thread = std::thread([transfer = m_transfer.get()] { transfer->run(); });
}

UploadClient::~UploadClient()
{
    // The thread reports through queued calls to this object: none runs
    // after it, as the object goes first with its posted calls.
    m_transfer->stop();
    // Joined before the members go, since the thread works on m_transfer until run() returns.
    m_thread.join();
}

void UploadClient::onConnected()
{
    // After cancel(), a report already on its way must not change the state.
    if (m_finished)
        return;
    m_connected = true;
    wakeLater();
}

void UploadClient::onFinished(std::optional<Response> response, std::exception_ptr failure)
{
    if (m_finished)
        return;
    // Stored before finish() sets m_finished, so a waiter that sees the end also finds the
    // response.
    m_response = std::move(response);
    finish(failure);
}

void UploadClient::finish(std::exception_ptr failure)
{
    // The first end wins, whether it comes from cancel() or from the thread.
    if (m_finished)
        return;
    m_finished = true;
    m_failure = failure;
    wakeLater();
}

void UploadClient::cancel()
{
    if (m_finished)
        return;
    // Does not wait for the thread: the waits end with CancelledError now, and the thread's own
    // report is dropped later by onFinished().
    m_transfer->stop();
    finish(std::make_exception_ptr(CancelledError(QStringLiteral("The upload"))));
}

void UploadClient::wakeLater()
{
    // Queued, so a waiting coroutine resumes from the event loop and not in the middle of cancel()
    // or the handler that called this.
    QMetaObject::invokeMethod(this, [this] { m_waiter.wake(); }, Qt::QueuedConnection);
}

QCoro::Task<> UploadClient::connected()
{
    // The state is checked again after each wake, as a wake says only that something changed. Once
    // connected, this returns at once even if the upload fails later; response() raises that
    // failure.
    while (!m_connected) {
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (m_finished)
            co_return;
        co_await m_waiter.wait();
    }
}

QCoro::Task<UploadClient::Response> UploadClient::response()
{
    while (!m_finished)
        co_await m_waiter.wait();
    if (m_failure)
        std::rethrow_exception(m_failure);
    // Returns a copy, so the stored response stays for another call.
    co_return *m_response;
}

} // namespace corvane
