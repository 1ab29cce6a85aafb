/*
 * Serves the sync part of the server over HTTP: it lists projects, makes snapshots, links files
 * already held, and streams uploads in and stored files out. Each route calls the member gate
 * first and goes on only when that returns an e-mail; an empty one ends the request. The routes
 * that change a snapshot's files pass through one placement check, then leave the records and
 * bytes to the store. Answers are JSON, but for the bytes of a file.
 */
#include "ar-server/detail/SyncEndpoints.h"

#include "ar-server/detail/CleanText.h"
#include "ar-server/detail/SyncStore.h"

#include "Tulm/Core/RelativePath.h"

#include "services/ByteRanges.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <memory>
#include <unistd.h>

namespace Tulm::ArServer {

// A whole path, which does not take up the prefix given to attachSyncEndpoints(); the two have to
// agree.
const char* const kAssetUploadPath = "/velmora-server/api/v1/app/asset/upload";

namespace {

using json = nlohmann::json;

// In bytes, not characters; it bounds form texts, snapshot ids and paths alike.
constexpr size_t kTextPartLimit = 4096;

void answer(httplib::Response& response, int status, const json& body) {
    response.status = status;
    // Rows an older server stored without checking their text are written with replacement characters: a throw
    // here would make the whole answer a 500, for every reader, for good.
    response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void refuse(httplib::Response& response, int status, const char* why) {
    answer(response, status, {{"error", why}});
}

// Takes the whole text or nothing: std::from_chars skips no blanks and accepts no sign for an
// unsigned value, and the test of `end` refuses a tail, as in "12x". With a `max` of UINT32_MAX,
// 4294967295 passes and 4294967296 does not. `out` is left as it was on false.
template <typename T> bool decimal(const std::string& text, T max, T& out) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > uint64_t(max)) {
        return false;
    }
    out = T(value);
    return true;
}

// 0 when the member may put a file at `path` of the snapshot, else the status that says why not.
int placeable(SyncStore& store, const std::string& email, const std::string& snapshotId, const std::string& path) {
    SyncStore::Snapshot snapshot;
    // The form is judged before the store is asked, so a malformed path is a 400 whether or not
    // the snapshot exists.
    if (!isCleanText(path, kTextPartLimit) || !isCleanText(snapshotId, kTextPartLimit) ||
        !isContainedRelativePath(path)) {
        return 400;
    }
    if (!store.snapshot(snapshotId, snapshot)) {
        return 404;
    }
    // Members read every snapshot of the organisation, but only its maker adds files to one.
    return snapshot.owner == email ? 0 : 403;
}

// Words for the statuses of placeable() and upload(); a 500 takes the default.
const char* why(int status) {
    switch (status) {
    case 400:
        return "a relative path below the project is needed, in UTF-8 without NUL, up to 4096 bytes";
    case 413:
        return "the file is larger than the server takes";
    case 403:
        return "the snapshot belongs to another account";
    case 404:
        return "no such snapshot";
    default:
        return "the file could not be stored";
    }
}

// A stored file read as the answer is sent; closed when the answer is done with it.
struct OpenFile {
    // Negative until a file is open, so that a failed open leaves nothing to close.
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

void listProjects(SyncStore& store, httplib::Response& response) {
    // Made an array from the start, so that a store without projects answers [] and not null. The
    // snapshots below are handled alike.
    json list = json::array();
    for (const SyncStore::Project& project : store.projects()) {
        json snapshots = json::array();
        for (const SyncStore::Snapshot& s : project.snapshots) {
            snapshots.push_back({{"id", s.id}, {"description", s.description}, {"user_entity", {{"email", s.owner}}}});
        }
        list.push_back({{"id", project.id}, {"name", project.name}, {"snapshot_entities", snapshots}});
    }
    answer(response, 200, list);
}

void submit(SyncStore& store, const std::string& email, const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.get_param_value("name");
    if (name.empty()) {
        refuse(response, 400, "a project name is needed");
        return;
    }
    // All three are checked before the store writes anything. A field that was not sent reads as
    // an empty text and passes here, so only the name is compulsory.
    for (const char* field : {"name", "description", "parent"}) {
        if (!isCleanText(request.get_param_value(field), kTextPartLimit)) {
            refuse(response, 400, "texts are UTF-8 without NUL, up to 4096 bytes");
            return;
        }
    }
    SyncStore::Project project;
    SyncStore::Snapshot snapshot;
    if (!store.submit(name, request.get_param_value("description"), request.get_param_value("parent"), email, project,
                      snapshot)) {
        refuse(response, 500, "the snapshot could not be made");
        return;
    }
    answer(response, 200,
           {{"project", {{"id", project.id}, {"name", project.name}}},
            {"snapshot", {{"id", snapshot.id}, {"description", snapshot.description}, {"parent", snapshot.parent}}}});
}

void showSnapshot(SyncStore& store, const std::string& id, const httplib::Request& request,
                  httplib::Response& response) {
    SyncStore::Snapshot snapshot;
    if (!store.snapshot(id, snapshot)) {
        refuse(response, 404, "no such snapshot");
        return;
    }
    json body = {{"id", snapshot.id},
                 {"project", snapshot.project},
                 {"description", snapshot.description},
                 {"user_entity", {{"email", snapshot.owner}}}};
    // Only the exact value "true" asks for the files. Without it the key is absent from the
    // answer, while a snapshot that has no files yet gets an empty array.
    if (request.get_param_value("assets") == "true") {
        json files = json::array();
        for (const SyncStore::Entry& e : store.entries(id)) {
            files.push_back({{"path", e.path},
                             {"asset", e.asset},
                             {"asset_entity", {{"id", e.asset}, {"checksum", e.checksum}, {"size", e.size}}}});
        }
        body["asset_snapshot_entities"] = std::move(files);
    }
    answer(response, 200, body);
}

// Spares the client an upload when the content is already held. The match is on CRC-32, size and
// the caller's own account, so a file that only another account has uploaded is answered 404, just
// as an unknown one, and the client then has to send it.
void bridge(SyncStore& store, const std::string& email, const httplib::Request& request, httplib::Response& response) {
    uint32_t checksum = 0;
    uint64_t size = 0;
    if (!decimal(request.get_param_value("checksum"), UINT32_MAX, checksum) ||
        !decimal(request.get_param_value("size"), UINT64_MAX, size)) {
        refuse(response, 400, "checksum and size are decimal numbers");
        return;
    }
    const std::string snapshot = request.get_param_value("snapshot"), path = request.get_param_value("path");
    // Zero means the file may be placed and counts as false; any other value is the status to
    // answer.
    if (const int status = placeable(store, email, snapshot, path)) {
        refuse(response, status, why(status));
        return;
    }
    SyncStore::Asset asset;
    if (!store.findAsset(checksum, size, email, asset)) {
        refuse(response, 404, "no file of this content is held");
        return;
    }
    if (!store.link(snapshot, path, asset.id)) {
        refuse(response, 500, "the file could not be recorded");
        return;
    }
    answer(response, 200, {{"asset", asset.id}});
}

// Streams a multipart body into the store. The snapshot and path parts must come before the file
// part, for the placement check runs when the file's header arrives, on what has been received by
// then. The file's bytes go to `incoming` piece by piece, and commit() turns them into an asset
// after the body has ended. On every way out without a commit, the destructor of `incoming`
// removes the partial file.
void upload(SyncStore& store, const std::string& email, uint64_t maxFileBytes, const httplib::Request& request,
            httplib::Response& response, const httplib::ContentReader& read) {
    if (!request.is_multipart_form_data()) {
        refuse(response, 400, "a multipart body is needed");
        response.set_header("Connection", "close");
        return;
    }
    std::string snapshot, path, part;
    bool sawFile = false;
    // Zero while the upload stands, else the status to answer; once it is set, no more of the file
    // is written.
    int refused = 0;
    SyncStore::Incoming incoming;
    // A refused file is still read to its end, so that the client hears the answer rather than a closed socket.
    const bool whole = read(
        [&](const httplib::MultipartFormData& header) {
            part = header.name;
            if (part == "file") {
                // One file to an upload: a second one makes the whole request a 400, and as its
                // bytes are then skipped, they cannot run on into the first one's. For the first,
                // the temporary file is made only after placeable() has returned 0.
                if (sawFile) {
                    refused = 400;
                } else if (!refused && !(refused = placeable(store, email, snapshot, path)) &&
                           !store.begin(incoming)) {
                    refused = 500;
                }
                sawFile = true;
            }
            return true;
        },
        [&](const char* data, size_t length) {
            if (part == "file") {
                // Tested before the piece is written, so the limit is never passed on disk. A file
                // of exactly the limit is accepted: with a limit of 10 and 8 bytes taken, a piece
                // of 2 is kept and a piece of 3 is refused.
                if (!refused && incoming.size() + length > maxFileBytes) {
                    // Refused as it arrives: nothing more is read or kept.
                    refused = 413;
                    return false;
                }
                if (!refused && !incoming.write(data, length)) {
                    refused = 500;
                }
            } else if (part == "snapshot" || part == "path") {
                // A part may arrive in several pieces, so the pieces are joined and the limit
                // counts them together. Parts of any other name are read and dropped.
                std::string& text = part == "snapshot" ? snapshot : path;
                if (text.size() + length > kTextPartLimit) {
                    refused = 400;
                } else {
                    text.append(data, length);
                }
            }
            return true;
        });
    if (!whole) {
        // Here the callback itself stopped the reading. The rest of the body is still on its way,
        // so the connection cannot carry another request.
        if (refused == 413) {
            refuse(response, 413, why(413));
            response.set_header("Connection", "close");
        }
        return; // else the server has answered the broken body itself
    }
    // A body may end well and yet have had no file part; there is then nothing to commit.
    if (!sawFile && !refused) {
        refused = 400;
    }
    SyncStore::Asset asset;
    if (!refused && !store.commit(incoming, email, snapshot, path, asset)) {
        refused = 500;
    }
    if (refused) {
        refuse(response, refused, why(refused));
        return;
    }
    // Checksum and size are the store's own count of what arrived, so a client can compare them
    // with its file and name them in a later bridge request.
    answer(response, 200, {{"asset", asset.id}, {"checksum", asset.checksum}, {"size", asset.size}});
}

void sendFile(SyncStore& store, const std::string& id, const httplib::Request& request, httplib::Response& response) {
    SyncStore::Asset asset;
    // The callback below holds a share of this, so the descriptor stays open past the end of this
    // function, for as long as a copy of the callback lives.
    auto file = std::make_shared<OpenFile>();
    // Record and file are looked up apart: a record whose file cannot be opened is a 404 too.
    if (!store.asset(id, asset) || (file->fd = store.openAsset(id)) < 0) {
        refuse(response, 404, "no such file");
        return;
    }
    Services::AnswerByteRanges(request, response, asset.size, "application/octet-stream",
                               [file](char* buffer, size_t length, uint64_t offset) {
                                   // pread() takes its offset as an argument and moves no file
                                   // position, so ranges can be read in whatever order they are
                                   // asked for.
                                   return ::pread(file->fd, buffer, length, off_t(offset));
                               });
}

} // namespace

// Registers the routes. Their handlers run after this call has returned, so `store` and whatever
// `gate` refers to must outlive the server's use of them.
void attachSyncEndpoints(httplib::Server& server, const std::string& prefix, SyncStore& store, uint64_t maxFileBytes,
                         MemberGate gate) {
    SyncStore* s = &store;
    server.Get(prefix + "/api/v1/app/project/list",
               [s, gate](const httplib::Request& request, httplib::Response& response) {
                   if (!gate(request, response).empty()) {
                       listProjects(*s, response);
                   }
               });
    server.Post(prefix + "/api/v1/app/project/upload",
                [s, gate](const httplib::Request& request, httplib::Response& response) {
                    const std::string email = gate(request, response);
                    if (!email.empty()) {
                        submit(*s, email, request, response);
                    }
                });
    // The group takes a single path segment, which becomes the id; a path with a further slash
    // falls to the catch-all below.
    server.Get(prefix + "/api/v1/app/snapshot/([^/]+)",
               [s, gate](const httplib::Request& request, httplib::Response& response) {
                   if (!gate(request, response).empty()) {
                       showSnapshot(*s, request.matches[1], request, response);
                   }
               });
    server.Post(prefix + "/api/v1/app/asset/bridge",
                [s, gate](const httplib::Request& request, httplib::Response& response) {
                    const std::string email = gate(request, response);
                    if (!email.empty()) {
                        bridge(*s, email, request, response);
                    }
                });
    // The form with a content reader hands over the body unread, so the gate decides before any of
    // the file is taken, and a large file never has to fit in memory.
    server.Post(kAssetUploadPath, [s, gate, maxFileBytes](const httplib::Request& request, httplib::Response& response,
                                            const httplib::ContentReader& read) {
        const std::string email = gate(request, response);
        if (email.empty()) {
            // The body is left unread: the connection cannot serve another request.
            response.set_header("Connection", "close");
            return;
        }
        upload(*s, email, maxFileBytes, request, response, read);
    });
    server.Get(prefix + "/files/asset/([^/]+)",
               [s, gate](const httplib::Request& request, httplib::Response& response) {
                   if (!gate(request, response).empty()) {
                       sendFile(*s, request.matches[1], request, response);
                   }
               });
    // For paths under the two folders that no route above serves. The gate still comes first, so a
    // caller without a member's session is not told which paths exist.
    const auto elsewhere = [gate](const httplib::Request& request, httplib::Response& response) {
        if (!gate(request, response).empty()) {
            refuse(response, 404, "not served");
        }
    };
    // Must stay the last ones registered: httplib takes the first route that matches, and these
    // patterns match the paths above as well.
    server.Get(prefix + "/(api/v1/app|files)/.*", elsewhere);
    server.Post(prefix + "/(api/v1/app|files)/.*", elsewhere);
}

} // namespace Tulm::ArServer
