/*
 * Runs HTTP and HTTPS exchanges through libcurl, on the calling thread or on a pool of workers.
 * Both ways end in perform, which checks the request, sets up one libcurl handle for it, runs it
 * and frees the handle again. Meanwhile libcurl calls back into the small functions before
 * perform; they share a Transfer on perform's stack, where they also note why they stopped the
 * exchange. An asynchronous request goes from the queue to a worker and from there to its
 * callback. Cancelling works through an HttpCancel switch, either the caller's or the pool's.
 */
#include "Tulm/Net/HttpClient.h"

#include "Tulm/Core/Logger.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace Tulm::Net {

namespace {

constexpr const char* kProtocols = "http,https";
constexpr int kRefused = -1; // errorCode of a request refused before it was sent
constexpr long kMaxRedirects = 5;

void initializeCurl() {
    // libcurl's global set-up is not safe to race with itself or with the first transfers.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Changes ASCII letters only, so the result does not depend on the process locale.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return text;
}

// A copy of a part of a parsed URL; empty when the URL has none.
std::string urlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) {
        return {};
    }
    std::string out(text);
    curl_free(text);
    return out;
}

// The parts stay empty unless valid is set. The port is filled only when the URL spells one out,
// since urlPart does not ask libcurl for default ports.
struct ParsedUrl {
    bool valid = false;
    std::string scheme, host, port, path;
};

ParsedUrl parseUrl(std::string_view text) {
    ParsedUrl out;
    // curl_url_set needs a terminated string, and a NUL inside the text must not cut it short unnoticed.
    if (text.find('\0') != std::string_view::npos) {
        return out;
    }
    CURLU* url = curl_url();
    if (!url) {
        return out;
    }
    const std::string copy(text);
    // Other schemes are let through here, so that perform can name the scheme it refuses instead
    // of calling the URL malformed.
    if (curl_url_set(url, CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        out.valid = true;
        out.scheme = lower(urlPart(url, CURLUPART_SCHEME));
        out.host = urlPart(url, CURLUPART_HOST);
        out.port = urlPart(url, CURLUPART_PORT);
        out.path = urlPart(url, CURLUPART_PATH);
    }
    curl_url_cleanup(url);
    return out;
}

bool loopbackHost(std::string host) {
    host = lower(std::move(host));
    // libcurl's URL parser returns an IPv6 host with its brackets.
    if (host == "localhost" || host == "[::1]" || host == "::1") {
        return true;
    }
    // 127.0.0.0/8 in dotted form: four decimal parts of at most 255, the first 127.
    int parts[4];
    const char* at = host.data();
    const char* end = host.data() + host.size();
    for (int k = 0; k < 4; ++k) {
        auto [next, error] = std::from_chars(at, end, parts[k]);
        if (error != std::errc() || next == at || parts[k] < 0 || parts[k] > 255) {
            return false;
        }
        at = next;
        if (k < 3) {
            if (at == end || *at != '.') {
                return false;
            }
            ++at;
        }
    }
    return at == end && parts[0] == 127;
}

// A cookie's name or value that may go into the Cookie header as it is.
bool cookieTextValid(const std::string& text, bool name) {
    if (name && text.empty()) {
        return false;
    }
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // A semicolon would end the cookie early in the joined header. Spaces and equals signs are
        // refused in names only, so a value such as "a=b c" passes.
        if (u < 0x20 || u == 0x7f || c == ';' || c == ',' || (name && (c == '=' || c == ' '))) {
            return false;
        }
    }
    return true;
}

// The length is passed along, so a NUL inside the text is encoded too. The result is also empty
// when libcurl fails to encode.
std::string escape(CURL* curl, const std::string& text) {
    char* out = curl_easy_escape(curl, text.data(), int(text.size()));
    if (!out) {
        return {};
    }
    std::string result(out);
    curl_free(out);
    return result;
}

std::string cookieHeader(CURL* curl, const HttpCookies& cookies) {
    std::string header;
    for (const HttpCookie& cookie : cookies.items) {
        // A cookie that fails the check is left out and the others are still sent. The value is
        // checked as given, even when it would be encoded afterwards.
        if (!cookieTextValid(cookie.name, true) || !cookieTextValid(cookie.value, false)) {
            continue;
        }
        if (!header.empty()) {
            header += "; ";
        }
        header += cookie.name;
        header += '=';
        header += cookies.encode ? escape(curl, cookie.value) : cookie.value;
    }
    return header;
}

// libcurl's cookie list: one Netscape cookie-file line per cookie, fields apart by TABs.
std::vector<HttpCookie> readCookies(CURL* curl) {
    std::vector<HttpCookie> cookies;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &list) != CURLE_OK) {
        return cookies;
    }
    for (curl_slist* line = list; line; line = line->next) {
        std::string_view text(line->data);
        constexpr std::string_view httpOnly = "#HttpOnly_";
        // libcurl marks HttpOnly cookies by a prefix on the line; left in place it would become
        // part of the domain.
        if (text.substr(0, httpOnly.size()) == httpOnly) {
            text.remove_prefix(httpOnly.size());
        }
        std::string_view fields[7];
        size_t count = 0;
        while (count < 7) {
            // The seventh field takes the rest of the line, TABs included, so a cookie value
            // holding a TAB stays whole. A line with fewer than six TABs gives fewer than seven
            // fields and is skipped below.
            const size_t tab = count < 6 ? text.find('\t') : std::string_view::npos;
            fields[count++] = text.substr(0, tab);
            if (tab == std::string_view::npos) {
                break;
            }
            text.remove_prefix(tab + 1);
        }
        if (count != 7) {
            continue;
        }
        HttpCookie cookie;
        cookie.domain = std::string(fields[0]);
        cookie.includeSubdomains = fields[1] == "TRUE";
        cookie.path = std::string(fields[2]);
        cookie.secure = fields[3] == "TRUE";
        std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), cookie.expires);
        cookie.name = std::string(fields[5]);
        cookie.value = std::string(fields[6]);
        cookies.push_back(std::move(cookie));
    }
    curl_slist_free_all(list);
    return cookies;
}

// A line break would start another header line, and a NUL would cut the text, which goes to
// libcurl as a C string. A colon or blank in the name would shift where the name ends.
bool headerTextValid(const std::string& text, bool name) {
    if (name && text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == '\0' || (name && (c == ':' || c == ' ' || c == '\t'))) {
            return false;
        }
    }
    return true;
}

// What one exchange shares with its callbacks. It must outlive the libcurl handle, which keeps
// pointers to it. The three booleans record why a callback stopped the exchange, as libcurl's
// result code alone does not tell these causes apart.
struct Transfer {
    CURL* curl = nullptr;
    std::string* body = nullptr;
    const std::function<bool(const char*, size_t)>* sink = nullptr;
    size_t limit = 0;
    bool tooLong = false;
    HttpCancel* cancel = nullptr;
    bool sinkRefused = false;
    bool partUnreadable = false;
};

// Successful answers go to the sink if there is one; other statuses are collected in the body even
// then, so a server's error text does not end up in the caller's download. Returning anything but
// n makes libcurl stop.
size_t writeBody(char* data, size_t size, size_t count, void* user) {
    Transfer& transfer = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (transfer.sink && *transfer.sink) {
        // The status line has arrived before the first byte of the body.
        long status = 0;
        curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status <= 299) {
            if (!(*transfer.sink)(data, n)) {
                transfer.sinkRefused = true;
                return 0;
            }
            return n;
        }
    }
    // The limit applies to the collected body, not to what a sink takes. With a limit of 10 and 8
    // bytes held, 2 more fit, while a block of 3 is refused whole.
    if (transfer.body->size() + n > transfer.limit) {
        transfer.tooLong = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    transfer.body->append(data, n);
    return n;
}

// A file part's bytes, as libcurl asks for them while it sends.
struct PartSource {
    const HttpFormPart* part = nullptr;
    Transfer* transfer = nullptr;
};

size_t readPart(char* buffer, size_t size, size_t count, void* user) {
    PartSource& source = *static_cast<PartSource*>(user);
    const int64_t n = source.part->read(buffer, size * count);
    // The sign is tested first, because a negative count would turn into a huge unsigned one. A
    // count beyond the buffer is treated as a failed read as well.
    if (n < 0 || uint64_t(n) > size * count) {
        source.transfer->partUnreadable = true;
        return CURL_READFUNC_ABORT;
    }
    return size_t(n);
}

// A non-zero result makes libcurl give up with CURLE_ABORTED_BY_CALLBACK. This catches a cancel at
// moments when there is no open socket to shut down, such as during name lookup.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const Transfer& transfer = *static_cast<const Transfer*>(user);
    return transfer.cancel && transfer.cancel->cancelled() ? 1 : 0;
}

// The transfer's sockets are the cancel switch's to shut down while they are open.
curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address) {
    HttpCancel* cancel = static_cast<Transfer*>(user)->cancel;
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) {
        return CURL_SOCKET_BAD;
    }
    // The switch was thrown meanwhile. libcurl never receives this descriptor, so it has to be
    // closed here.
    if (!cancel->attach(fd)) {
        ::close(fd);
        return CURL_SOCKET_BAD;
    }
    return fd;
}

int closeSocket(void* user, curl_socket_t fd) {
    // Detaching must come before closing: once closed, the number may be given to another thread's
    // socket, which a late cancel would then shut down.
    static_cast<Transfer*>(user)->cancel->detach(fd);
    return ::close(fd);
}

// Zero and negative values take the fallback. Passed on as it is, a zero total timeout would mean
// no limit at all to libcurl.
long milliseconds(std::chrono::milliseconds value, std::chrono::milliseconds fallback) {
    return long((value.count() > 0 ? value : fallback).count());
}

// Builds the answer for every failure, with an empty body and no cookies. The code is a CURLcode,
// or the negative kRefused, which no CURLcode equals. The log gets the shortened URL, without user
// part or query.
HttpResponse fail(const HttpRequest& request, std::string error, int code, long status = 0) {
    Logger::debug("HttpClient::send() -> request failed, url : {}, error : {}", HttpClient::displayUrl(request.url),
                  error);
    HttpResponse response;
    response.status = status;
    response.error = std::move(error);
    response.errorCode = code;
    return response;
}

// Wipes a text that may have held a password before its memory goes back.
void wipe(std::string& text) {
    if (!text.empty()) {
        // A plain memset just before the memory is released may be optimised away; explicit_bzero
        // may not.
        explicit_bzero(text.data(), text.size());
    }
    text.clear();
}

// Blocks until the exchange is over and reports failures in the response. Everything that can be
// refused is checked before a handle exists, so the early returns have nothing to free. A null
// cancel means the exchange can end only by itself or by its time limits.
HttpResponse perform(const HttpRequest& request, HttpCancel* cancel) {
    if (cancel && cancel->cancelled()) {
        return fail(request, "cancelled", CURLE_ABORTED_BY_CALLBACK);
    }
    const ParsedUrl url = parseUrl(request.url);
    if (!url.valid) {
        return fail(request, "malformed URL", kRefused);
    }
    if (url.scheme != "http" && url.scheme != "https") {
        return fail(request, "unsupported scheme : " + url.scheme, kRefused);
    }
    // Plain http would carry passwords and session cookies readable on the way: only this machine may hear it.
    const bool loopback = loopbackHost(url.host);
    if (url.scheme == "http" && !loopback) {
        return fail(request, "plain http only to loopback : " + url.host, kRefused);
    }
    for (const HttpHeader& header : request.headers) {
        if (!headerTextValid(header.name, true) || !headerTextValid(header.value, false)) {
            return fail(request, "invalid header : " + header.name, kRefused);
        }
    }

    initializeCurl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        return fail(request, "no transfer handle", CURLE_FAILED_INIT);
    }
    curl_slist* headers = nullptr;
    for (const HttpHeader& header : request.headers) {
        // libcurl takes "Name:" without a value as an order to drop that header; "Name;" is its
        // way to send the header empty.
        const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        headers = curl_slist_append(headers, line.c_str());
    }
    // No "Expect: 100-continue" round trip before a larger body.
    headers = curl_slist_append(headers, "Expect:");
    std::string cookieLine = cookieHeader(curl, request.cookies);
    if (!cookieLine.empty()) {
        cookieLine.insert(0, "Cookie: ");
        headers = curl_slist_append(headers, cookieLine.c_str());
        // curl_slist_append has made its own copy, so this one can go already.
        wipe(cookieLine);
    }
    std::string formBody;
    if (!request.form.empty() && request.multipart.empty()) {
        formBody = HttpClient::encodeForm(request.form);
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    }
    // Form fields take precedence over a raw body. This is a reference, so both strings must stay
    // unchanged until the exchange is over.
    const std::string& body = request.form.empty() ? request.body : formBody;

    HttpResponse response;
    Transfer transfer;
    transfer.curl = curl;
    transfer.body = &response.body;
    transfer.limit = request.maxResponseBytes;
    transfer.cancel = cancel;
    transfer.sink = &request.bodySink;
    // The parts' sources must stay where they are while libcurl holds pointers to them.
    std::vector<PartSource> sources(request.multipart.size());
    curl_mime* mime = nullptr;
    if (request.method == HttpMethod::Post && !request.multipart.empty()) {
        mime = curl_mime_init(curl);
        for (size_t k = 0; k < request.multipart.size(); ++k) {
            const HttpFormPart& part = request.multipart[k];
            curl_mimepart* field = curl_mime_addpart(mime);
            curl_mime_name(field, part.name.c_str());
            // File parts are pulled through readPart during sending and need not fit in memory;
            // plain values are copied by libcurl at once.
            if (part.read) {
                sources[k] = {&part, &transfer};
                curl_mime_data_cb(field, curl_off_t(std::max<int64_t>(part.size, 0)), readPart, nullptr, nullptr,
                                  &sources[k]);
                curl_mime_filename(field, part.fileName.c_str());
            } else {
                curl_mime_data(field, part.value.data(), part.value.size());
            }
        }
    }
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kProtocols);
    // Redirects go to https only: libcurl cannot tell where a plain http redirect would lead before it connects,
    // and plain http may only be heard on this machine.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Worker threads must not be interrupted by the resolver's alarm signal.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     milliseconds(request.connectTimeout, HttpRequest::kDefaultConnectTimeout));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(request.timeout, HttpRequest::kDefaultTimeout));
    // Zero would switch the stall check off, so the limit is at least 1 byte per second; the upper
    // bound keeps the conversion to long from overflowing.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, long(std::max<size_t>(1, std::min<size_t>(request.stallBytesPerSecond, LONG_MAX))));
    // libcurl counts this in whole seconds, so the time is rounded up: 1500 ms becomes (1500 +
    // 999) / 1000 = 2, and 1 ms becomes 1 rather than 0, which would disable the check.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, (milliseconds(request.stallTimeout, HttpRequest::kDefaultStallTimeout) + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // The cookie engine parses the answer's Set-Cookie headers; it reads no file and sends nothing of its own.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    // openSocket and closeSocket use the switch without testing it for null, so they are installed
    // only when there is one.
    if (cancel) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
        curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &transfer);
    }
    if (mime) {
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    } else if (request.method == HttpMethod::Post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer and does not copy the bytes; that is why formBody is wiped
        // only after the handle is gone. The explicit size lets the body contain NULs.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The cookies live in the handle and must be read before it is cleaned up.
    if (code == CURLE_OK) {
        response.cookies = readCookies(curl);
    }
    // Cleaning up closes the remaining connections through closeSocket, so transfer and the switch
    // must still exist here. The parts and headers the handle refers to are freed after it.
    curl_easy_cleanup(curl);
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    wipe(formBody);

    if (code != CURLE_OK) {
        std::string error;
        // The order matters. An unreadable part also ends with CURLE_ABORTED_BY_CALLBACK and would
        // otherwise be called cancelled. The switch itself is asked too, because a socket shut
        // down by a cancel shows up as some other network error.
        if (transfer.tooLong) {
            error = "response body longer than " + std::to_string(request.maxResponseBytes) + " bytes";
        } else if (transfer.sinkRefused) {
            error = "response body refused by its sink";
        } else if (transfer.partUnreadable) {
            error = "file part unreadable";
        } else if (code == CURLE_ABORTED_BY_CALLBACK || (cancel && cancel->cancelled())) {
            error = "cancelled";
        } else {
            error = errorText[0] ? errorText : curl_easy_strerror(code);
        }
        return fail(request, std::move(error), int(code), status);
    }
    // An answer such as 404 arrives here as well: libcurl counts it as a completed exchange, so
    // callers must look at the status.
    response.status = status;
    return response;
}

} // namespace

// The queue and the workers behind sendAsync. The mutex guards queue, busy and running; it is not
// held during an exchange or a callback, so callbacks may queue further requests.
struct HttpClient::Pool {
    std::mutex mutex;
    std::condition_variable wake; // work queued, or stopping
    std::condition_variable idle; // a request answered
    std::deque<std::pair<HttpRequest, Callback>> queue;
    // Requests taken from the queue whose callbacks have not yet finished.
    size_t busy = 0;
    HttpCancel stopping;
    // The callers' own switches of the exchanges in progress, thrown with `stopping`.
    std::vector<std::shared_ptr<HttpCancel>> running;
    std::vector<std::thread> threads;

    void run() {
        for (;;) {
            std::pair<HttpRequest, Callback> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !queue.empty() || stopping.cancelled(); });
                // An empty queue here means the pool is stopping. Requests still queued at that
                // point are taken first; they come back from perform as cancelled, so their
                // callbacks run before the worker leaves.
                if (queue.empty()) {
                    return;
                }
                job = std::move(queue.front());
                queue.pop_front();
                ++busy;
                // A request with its own switch does not watch stopping. Checking and registering
                // under one lock leaves no gap: either the stop is seen here, or the destructor
                // finds the switch in running.
                if (job.first.cancel) {
                    if (stopping.cancelled()) {
                        job.first.cancel->cancel();
                    }
                    running.push_back(job.first.cancel);
                }
            }
            const std::shared_ptr<HttpCancel> own = job.first.cancel;
            HttpResponse response = perform(job.first, own ? own.get() : &stopping);
            if (own) {
                std::lock_guard lock(mutex);
                // Removes a single entry, since several requests under the same switch are listed
                // once each.
                running.erase(std::find(running.begin(), running.end(), own));
            }
            if (job.second) {
                try {
                    job.second(std::move(response));
                } catch (...) {
                    // A throwing callback must not take the worker (and the process) down with it.
                    Logger::warn("HttpClient::sendAsync() -> callback threw, url : {}", displayUrl(job.first.url));
                }
            }
            {
                std::lock_guard lock(mutex);
                // Lowered only after the callback, so that wait covers callbacks as well as
                // exchanges.
                --busy;
            }
            idle.notify_all();
        }
    }
};

// Zero workers would leave the queue unserved, so at least one is started. The threads hold a
// plain pointer to the pool, which stays valid because the destructor joins them before the pool
// is freed.
HttpClient::HttpClient(unsigned workers) : pool_(std::make_unique<Pool>()) {
    initializeCurl();
    const unsigned count = std::max(1u, workers);
    pool_->threads.reserve(count);
    for (unsigned k = 0; k < count; ++k) {
        pool_->threads.emplace_back([pool = pool_.get()] { pool->run(); });
    }
}

// Ends the running exchanges, then waits for the workers to drain the queue. The callers' own
// switches stay thrown, so later exchanges under them are refused.
HttpClient::~HttpClient() {
    {
        std::lock_guard lock(pool_->mutex);
        // Thrown under the mutex, so a worker between testing its condition and going to sleep
        // cannot miss the wake-up below.
        pool_->stopping.cancel();
        for (const std::shared_ptr<HttpCancel>& own : pool_->running) {
            own->cancel();
        }
    }
    pool_->wake.notify_all();
    for (std::thread& thread : pool_->threads) {
        thread.join();
    }
}

HttpClient& HttpClient::shared() {
    static HttpClient client(4);
    return client;
}

std::future<HttpResponse> HttpClient::sendAsync(HttpRequest request) {
    // Shared because a promise can only be moved, while a stored callback may have to be copied. A
    // failed exchange reaches the future as a response with an error, not as an exception.
    auto promise = std::make_shared<std::promise<HttpResponse>>();
    std::future<HttpResponse> future = promise->get_future();
    sendAsync(std::move(request), [promise](HttpResponse response) { promise->set_value(std::move(response)); });
    return future;
}

// Looks at the host only, whatever the scheme; text that does not parse as a URL gives false.
bool HttpClient::isLoopbackUrl(std::string_view url) {
    const ParsedUrl parsed = parseUrl(url);
    return parsed.valid && loopbackHost(parsed.host);
}

// The fields ("a", "x y") and ("b", "") become "a=x%20y&b=". Order and repeated names are kept.
// Without a libcurl handle the result is empty, the same as for no fields.
std::string HttpClient::encodeForm(const std::vector<std::pair<std::string, std::string>>& fields) {
    initializeCurl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        return {};
    }
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) {
            body += '&';
        }
        body += escape(curl, name);
        body += '=';
        std::string encoded = escape(curl, value);
        body += encoded;
        wipe(encoded);
    }
    curl_easy_cleanup(curl);
    return body;
}

HttpResponse HttpClient::send(const HttpRequest& request) {
    return perform(request, request.cancel.get());
}

// The given switch replaces the request's own, which is not looked at.
HttpResponse HttpClient::send(const HttpRequest& request, HttpCancel& cancel) {
    return perform(request, &cancel);
}

// Takes the request over, so the caller need not keep it. The callback runs on a worker thread and
// occupies that worker until it returns.
void HttpClient::sendAsync(HttpRequest request, Callback done) {
    {
        std::lock_guard lock(pool_->mutex);
        pool_->queue.emplace_back(std::move(request), std::move(done));
    }
    pool_->wake.notify_one();
}

// Waits for the whole pool, including requests queued by others in the meantime. A callback must
// not call it: its own request still counts as busy, so the wait would not end.
void HttpClient::wait() {
    std::unique_lock lock(pool_->mutex);
    pool_->idle.wait(lock, [this] { return pool_->queue.empty() && pool_->busy == 0; });
}

std::string HttpClient::displayUrl(std::string_view url) {
    const ParsedUrl parsed = parseUrl(url);
    if (parsed.valid) {
        std::string out = parsed.scheme + "://" + parsed.host;
        if (!parsed.port.empty()) {
            out += ":" + parsed.port;
        }
        return out + parsed.path;
    }
    // Text that is no URL: cut the query and fragment, and anything up to the last "@" of what is left, which
    // might be a user part.
    std::string_view rest = url.substr(0, std::min(url.find('?'), url.find('#')));
    const size_t schemeEnd = rest.find("://");
    const size_t authority = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    const size_t at = rest.rfind('@');
    std::string out(rest.substr(0, authority));
    out += at != std::string_view::npos && at >= authority ? rest.substr(at + 1) : rest.substr(authority);
    // NULs and line breaks would tear a log line.
    std::erase_if(out, [](char c) { return c == '\0' || c == '\r' || c == '\n'; });
    return out;
}

} // namespace Tulm::Net
