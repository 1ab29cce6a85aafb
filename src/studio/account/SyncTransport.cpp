/*
 * Builds the sync requests and holds what they share. A `SyncServer` takes its address and cookies
 * from the current session and makes plain requests; file transfers start from those and get time
 * limits of their own. Requests go out through one shared client, and the project list returns
 * through a hand-over held by both sides. The last functions word progress and failure texts.
 */
#include "studio/account/detail/SyncTransport.h"

#include "studio/account/AuthSession.h"
#include "studio/account/ServerSettings.h"

#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/ScratchText.h"
#include "Tulm/Net/HttpClient.h"

#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

namespace {

// A file's transfer may take hours on a slow line.
constexpr std::chrono::hours kTransferLimit{12};

} // namespace

SyncServer SyncServer::current() {
    const AuthSession& session = AuthSession::instance();
    return {session.serverBase, session.cookies()};
}

Net::HttpRequest SyncServer::request(Net::HttpMethod method, const std::string& path) const {
    Net::HttpRequest r;
    r.method = method;
    r.url = ServerSettings::endpoint(base, path.c_str());
    r.cookies = cookies;
    return r;
}

Net::HttpRequest SyncServer::transfer(Net::HttpMethod method, const std::string& path) const {
    Net::HttpRequest r = request(method, path);
    r.timeout = kTransferLimit;
    r.stallTimeout = TransferStall().time;
    r.stallBytesPerSecond = TransferStall().bytesPerSecond;
    return r;
}

// Handed out by reference, so a change reaches the transfers built afterwards; a request already
// built keeps its values.
StallRule& TransferStall() {
    static StallRule rule;
    return rule;
}

Net::HttpClient& SyncClient() {
    static Net::HttpClient client(4);
    return client;
}

// ASCII letters, digits, '-' and '_' only, 1 to 128 of them: "a-1_B" passes, while "a/b", ".." and
// an empty id do not.
bool isPlainId(const std::string& id) {
    if (id.empty() || id.size() > 128) {
        return false;
    }
    for (const char c : id) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) {
            return false;
        }
    }
    return true;
}

void RequestProjectList(const std::shared_ptr<HandOver<ProjectList>>& into, bool snapshots) {
    // No bound of its own in the design; the usual one keeps a silent server from holding the box open for ever.
    Net::HttpRequest r = SyncServer::current().request(Net::HttpMethod::Get, "/api/v1/app/project/list");
    r.maxResponseBytes = ProjectList::MaxAnswerBytes;
    SyncClient().sendAsync(std::move(r), [into, snapshots](Net::HttpResponse response) {
        // A failure puts an empty list with `read` false, so the receiver is answered either way.
        into->put(response.succeeded() ? ProjectList::parse(response.body, snapshots) : ProjectList());
    });
}

const char* ProgressTitle(const char* idle, const char* busy, bool transferring, int32_t done, int32_t entries) {
    if (!transferring) {
        return TranslatedText(idle);
    }
    // Without entries there is no total yet, and "(0/0)" would say nothing.
    if (entries == 0) {
        return TranslatedText(busy);
    }
    char* text = ScratchText::next();
    std::snprintf(text, ScratchText::Capacity, "%s (%d/%d)", TranslatedText(busy), done, entries);
    return text;
}

const char* FailedFilesText(int32_t failed, int32_t total) {
    char* text = ScratchText::next();
    std::snprintf(text, ScratchText::Capacity, "%d/%d %s", failed, total, TranslatedText("files failed"));
    return text;
}

} // namespace Tulm::Studio::IntegrationUI
