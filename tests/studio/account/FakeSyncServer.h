/*
 * Answers the sync requests from plain fields and logs each arrival in vectors, with one mutex
 * over both. The constructor registers the handlers and then starts the server, so a test has a
 * running one as soon as the object exists. Bridge handlers can block on the condition until
 * release() lets them go, while the test follows the arrivals through waitFor() or bridgeCount().
 */
#pragma once

// A stand-in of the AR server's sync endpoints whose answers a test sets, for what the real server never does: hold
// bridge answers until released (to watch the batches), answer a chosen status, serve a snapshot list or a file of
// the test's own making. It records what it was sent. Sign-in always succeeds, as ana@velmora.dev.
#include "TestServer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velmoratest {

struct FakeSyncServer : TestServer {
    struct Bridge {
        std::string name, checksum, size, snapshot, path;
    };
    struct Upload {
        std::string snapshot, path, fileName;
        size_t bytes = 0;
    };

    std::mutex mutex;
    // Serves both directions: held bridge handlers wait on it for release(), and the test waits on
    // it for arrivals. Hence notify_all, as notify_one could wake the wrong side. Bridge requests
    // and asset uploads signal it; the other handlers do not.
    std::condition_variable changed;
    // Set by the test (under `mutex` once requests run).
    long listStatus = 200;
    std::string listBody = "[]";
    long submitStatus = 200;
    std::string submitBody = R"({"project": {"id": "p1", "name": "Mall"}, "snapshot": {"id": "s1"}})";
    std::map<std::string, long> bridgeStatus; // by path; 404 when absent
    std::map<std::string, long> uploadStatus; // by path; 200 when absent
    bool holdBridges = false;
    size_t bridgesReleased = 0; // with holdBridges, the first this many bridges are answered
    long snapshotStatus = 200;
    std::string snapshotBody = R"({"asset_snapshot_entities": []})";
    // Each entry holds the status and the body to send; an id that is not in the map gets a 404
    // with an HTML body.
    std::map<std::string, std::pair<long, std::string>> files; // by asset id
    // What arrived.
    std::vector<std::vector<std::pair<std::string, std::string>>> submits;
    std::vector<Bridge> bridges;
    std::vector<Upload> uploads;
    std::vector<std::string> fileRequests;

    FakeSyncServer() {
        server.Post("/velmora-server/auth/login", [](const httplib::Request&, httplib::Response& out) {
            out.set_header("Set-Cookie", "velmora_session=fake; Path=/velmora-server");
            out.set_content(R"({"email": "ana@velmora.dev"})", "application/json");
        });
        server.Get("/velmora-server/auth/logout",
                   [](const httplib::Request&, httplib::Response& out) { out.set_content("{}", "application/json"); });
        server.Get("/velmora-server/api/v1/app/project/list", [this](const httplib::Request&, httplib::Response& out) {
            std::lock_guard lock(mutex);
            out.status = int(listStatus);
            out.set_content(listBody, "application/json");
        });
        server.Post("/velmora-server/api/v1/app/project/upload",
                    [this](const httplib::Request& in, httplib::Response& out) {
                        std::lock_guard lock(mutex);
                        submits.push_back({{"name", in.get_param_value("name")},
                                           {"description", in.get_param_value("description")},
                                           {"parent", in.get_param_value("parent")},
                                           {"cookie", in.get_header_value("Cookie")}});
                        out.status = int(submitStatus);
                        out.set_content(submitBody, "application/json");
                    });
        server.Post("/velmora-server/api/v1/app/asset/bridge", [this](const httplib::Request& in,
                                                                      httplib::Response& out) {
            // A unique_lock, because the wait below has to give the mutex up while the handler is
            // held.
            std::unique_lock lock(mutex);
            // Taken before the push, so it is the place in the order of arrival, from 0. After
            // release(2) the requests 0 and 1 are answered and request 2 stays held.
            const size_t index = bridges.size();
            bridges.push_back({in.get_param_value("name"), in.get_param_value("checksum"), in.get_param_value("size"),
                               in.get_param_value("snapshot"), in.get_param_value("path")});
            // Signalled before the wait, so that a test can see a bridge request that is still
            // unanswered.
            changed.notify_all();
            changed.wait(lock, [&] { return !holdBridges || index < bridgesReleased; });
            // Looked up only after the wait, so a status the test sets while the request is held
            // still counts.
            const auto status = bridgeStatus.find(in.get_param_value("path"));
            out.status = status == bridgeStatus.end() ? 404 : int(status->second);
            out.set_content("{}", "application/json");
        });
        server.Post("/velmora-server/api/v1/app/asset/upload",
                    [this](const httplib::Request& in, httplib::Response& out) {
                        std::lock_guard lock(mutex);
                        Upload upload;
                        // The upload is a multipart form, in which httplib hands over the text
                        // fields in the same way as the file.
                        upload.snapshot = in.get_file_value("snapshot").content;
                        upload.path = in.get_file_value("path").content;
                        upload.fileName = in.get_file_value("file").filename;
                        // Only the size is kept, not the content.
                        upload.bytes = in.get_file_value("file").content.size();
                        uploads.push_back(upload);
                        const auto status = uploadStatus.find(upload.path);
                        out.status = status == uploadStatus.end() ? 200 : int(status->second);
                        out.set_content("{}", "application/json");
                        changed.notify_all();
                    });
        server.Get("/velmora-server/api/v1/app/snapshot/([^/]+)",
                   [this](const httplib::Request&, httplib::Response& out) {
                       // The id in the path is not looked at: whichever snapshot is asked for, the
                       // same body is served.
                       std::lock_guard lock(mutex);
                       out.status = int(snapshotStatus);
                       out.set_content(snapshotBody, "application/json");
                   });
        server.Get("/velmora-server/files/asset/([^/]+)", [this](const httplib::Request& in, httplib::Response& out) {
            std::lock_guard lock(mutex);
            // Recorded before the lookup, so requests for unknown ids are listed too.
            fileRequests.push_back(in.matches[1]);
            const auto file = files.find(in.matches[1]);
            if (file == files.end()) {
                out.status = 404;
                out.set_content("<html>no such file</html>", "text/html");
                return;
            }
            out.status = int(file->second.first);
            out.set_content(file->second.second, "application/octet-stream");
        });
        Tulm::Services::LoopbackHost::Limits limits;
        // 16 shifted by 20 bits is 16 MiB, or 16,777,216 bytes.
        limits.maxBodyBytes = size_t(16) << 20;
        // Comes last, so that no request can arrive before its handler is registered.
        start(limits);
    }
    ~FakeSyncServer() {
        {
            // Lets held bridge handlers finish, since nobody can call release() any more. The flag
            // changes under the mutex so that a handler between its check and its wait cannot miss
            // the wake-up.
            std::lock_guard lock(mutex);
            holdBridges = false;
        }
        changed.notify_all();
    }

    // Waits up to five seconds until `done` holds (under the lock).
    template <typename Predicate> bool waitFor(Predicate done) {
        std::unique_lock lock(mutex);
        // `done` runs with the mutex held and may read the fields directly. It must not call
        // bridgeCount() or release(), which would lock the same non-recursive mutex again. The
        // result is false if the condition still does not hold when time is up.
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return done(); });
    }
    void release(size_t count) {
        {
            std::lock_guard lock(mutex);
            // A total from the first request on, not an addition: release(2) followed by
            // release(3) lets one more through.
            bridgesReleased = count;
        }
        changed.notify_all();
    }
    size_t bridgeCount() {
        std::lock_guard lock(mutex);
        return bridges.size();
    }
};

} // namespace velmoratest
