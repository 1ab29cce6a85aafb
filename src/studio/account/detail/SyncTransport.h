#pragma once

#include "studio/account/detail/ProjectList.h"

#include "Tulm/Net/HttpRequest.h"
#include "Tulm/Net/HttpResponse.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Tulm::Net {
class HttpClient;
}

namespace Tulm::Studio::IntegrationUI {

// Where the sync's requests go and the sign-in session's cookies they carry: a copy taken on the main thread, so
// that a request sent later from a pool thread needs nothing the main thread may change.
struct SyncServer {
    std::string base;
    Net::HttpCookies cookies;

    // The signed-in session's server and cookies. Main thread only.
    static SyncServer current();
    // A request to the endpoint `path` (after "/velmora-server") with the cookies and the usual time limits.
    Net::HttpRequest request(Net::HttpMethod method, const std::string& path) const;
    // The same for a file's transfer: no bound on the whole exchange but a long one, ended by `TransferStall`.
    Net::HttpRequest transfer(Net::HttpMethod method, const std::string& path) const;
};

// When a file's transfer has stalled as far as anyone waiting for it can tell: less than a kilobyte a second for
// half a minute. The tests shorten the time; nothing else changes it.
struct StallRule {
    std::chrono::seconds time{30};
    size_t bytesPerSecond = 1024;
};
StallRule& TransferStall();

// The sync's own pool of requests: four uploads in flight never hold up the sign-in session's pings.
Net::HttpClient& SyncClient();

// Whether an id the server sent may go into a URL path as it is: 1 to 128 letters, digits, "-" or "_".
bool isPlainId(const std::string& id);

// Results handed from pool threads to the main thread. The session and every request it sent share one, so a
// result that arrives after the session was discarded lands here and is dropped with it.
template <typename T> class HandOver {
public:
    void put(T item) {
        std::lock_guard lock(mutex);
        items.push_back(std::move(item));
    }
    std::vector<T> take() {
        std::lock_guard lock(mutex);
        return std::exchange(items, {});
    }

private:
    std::mutex mutex;
    std::vector<T> items;
};

// GET the organisation's project list with the signed-in session's cookies; the answer is read on the pool's
// thread (`ProjectList::parse`, with or without the snapshots) and the records go into `into`. Main thread.
void RequestProjectList(const std::shared_ptr<HandOver<ProjectList>>& into, bool snapshots);

// A popup's title: `idle` (translated) unless it transfers; then `busy` (translated), with " (done/entries)" once
// the session counts its files. In a scratch text.
const char* ProgressTitle(const char* idle, const char* busy, bool transferring, int32_t done, int32_t entries);

// The warning's text for files that failed: "3/7 files failed", the count part untranslated. In a scratch text.
const char* FailedFilesText(int32_t failed, int32_t total);

} // namespace Tulm::Studio::IntegrationUI
