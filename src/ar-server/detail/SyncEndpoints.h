#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace Tulm::ArServer {

class SyncStore;

// The members' check of a request: the e-mail of its session's member, or "" once it has answered 401 (no live
// session) or 403 (not a member).
using MemberGate = std::function<std::string(const httplib::Request&, httplib::Response&)>;

// The endpoint that takes a file's bytes as they arrive; only it may be sent a body beyond the server's usual
// bound.
extern const char* const kAssetUploadPath;

// The project list, submit, snapshot, bridge, upload and file endpoints under `prefix`, each behind `gate`;
// whatever else a member asks below "/api/v1/app" and "/files" is answered 404. An upload's file over
// `maxFileBytes` is refused (413) as it arrives.
void attachSyncEndpoints(httplib::Server& server, const std::string& prefix, SyncStore& store, uint64_t maxFileBytes,
                         MemberGate gate);

} // namespace Tulm::ArServer
