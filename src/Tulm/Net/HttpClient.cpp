#include "Tulm/Net/HttpClient.h"

#include "Tulm/Core/Logger.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Tulm::Net {

namespace {

constexpr const char* kProtocols = "http,https";
constexpr long kMaxRedirects = 5;

void initializeCurl() {
    // libcurl's global set-up is not safe to race with itself or with the first transfers.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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

struct Transfer {
    std::string* body = nullptr;
    size_t limit = 0;
    bool tooLong = false;
    const std::atomic<bool>* cancel = nullptr;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    Transfer& transfer = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (transfer.body->size() + n > transfer.limit) {
        transfer.tooLong = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    transfer.body->append(data, n);
    return n;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const Transfer& transfer = *static_cast<const Transfer*>(user);
    return transfer.cancel && transfer.cancel->load(std::memory_order_relaxed) ? 1 : 0;
}

long milliseconds(std::chrono::milliseconds value, std::chrono::milliseconds fallback) {
    return long((value.count() > 0 ? value : fallback).count());
}

HttpResponse fail(const HttpRequest& request, std::string error, long status = 0) {
    Logger::debug("HttpClient::send() -> request failed, url : {}, error : {}", HttpClient::displayUrl(request.url),
                  error);
    HttpResponse response;
    response.status = status;
    response.error = std::move(error);
    return response;
}

HttpResponse perform(const HttpRequest& request, const std::atomic<bool>* cancel) {
    if (cancel && cancel->load()) {
        return fail(request, "cancelled");
    }
    const ParsedUrl url = parseUrl(request.url);
    if (!url.valid) {
        return fail(request, "malformed URL");
    }
    if (url.scheme != "http" && url.scheme != "https") {
        return fail(request, "unsupported scheme : " + url.scheme);
    }
    for (const HttpHeader& header : request.headers) {
        if (!headerTextValid(header.name, true) || !headerTextValid(header.value, false)) {
            return fail(request, "invalid header : " + header.name);
        }
    }

    initializeCurl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        return fail(request, "no transfer handle");
    }
    curl_slist* headers = nullptr;
    for (const HttpHeader& header : request.headers) {
        const std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
        headers = curl_slist_append(headers, line.c_str());
    }
    // No "Expect: 100-continue" round trip before a larger body.
    headers = curl_slist_append(headers, "Expect:");

    HttpResponse response;
    Transfer transfer{&response.body, request.maxResponseBytes, false, cancel};
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Worker threads must not be interrupted by the resolver's alarm signal.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     milliseconds(request.connectTimeout, HttpRequest::kDefaultConnectTimeout));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(request.timeout, HttpRequest::kDefaultTimeout));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    if (cancel) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (request.method == HttpMethod::Post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);

    if (code != CURLE_OK) {
        std::string error;
        if (transfer.tooLong) {
            error = "response body longer than " + std::to_string(request.maxResponseBytes) + " bytes";
        } else if (code == CURLE_ABORTED_BY_CALLBACK) {
            error = "cancelled";
        } else {
            error = errorText[0] ? errorText : curl_easy_strerror(code);
        }
        return fail(request, std::move(error), status);
    }
    response.status = status;
    return response;
}

} // namespace

struct HttpClient::Pool {
    std::mutex mutex;
    std::condition_variable wake; // work queued, or stopping
    std::condition_variable idle; // a request answered
    std::deque<std::pair<HttpRequest, Callback>> queue;
    size_t busy = 0;
    std::atomic<bool> stopping{false};
    std::vector<std::thread> threads;

    void run() {
        for (;;) {
            std::pair<HttpRequest, Callback> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !queue.empty() || stopping; });
                if (queue.empty()) {
                    return;
                }
                job = std::move(queue.front());
                queue.pop_front();
                ++busy;
            }
            HttpResponse response = perform(job.first, &stopping);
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
                --busy;
            }
            idle.notify_all();
        }
    }
};

HttpClient::HttpClient(unsigned workers) : pool_(std::make_unique<Pool>()) {
    initializeCurl();
    const unsigned count = std::max(1u, workers);
    pool_->threads.reserve(count);
    for (unsigned k = 0; k < count; ++k) {
        pool_->threads.emplace_back([pool = pool_.get()] { pool->run(); });
    }
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(pool_->mutex);
        pool_->stopping = true;
    }
    pool_->wake.notify_all();
    for (std::thread& thread : pool_->threads) {
        thread.join();
    }
}

HttpResponse HttpClient::send(const HttpRequest& request) {
    return perform(request, nullptr);
}

void HttpClient::sendAsync(HttpRequest request, Callback done) {
    {
        std::lock_guard lock(pool_->mutex);
        pool_->queue.emplace_back(std::move(request), std::move(done));
    }
    pool_->wake.notify_one();
}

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
