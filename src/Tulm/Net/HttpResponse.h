#pragma once

#include <string>

namespace Tulm::Net {

// What came back from one exchange. A transfer that failed (refused URL, no connection, time limit passed, body
// too long, TLS failure) has a non-empty `error`; `status` is then 0 unless an answer had begun to arrive. A
// transfer that succeeded may still carry any HTTP status: judging it is the caller's business.
struct HttpResponse {
    long status = 0;   // the HTTP status code, 0 when no answer arrived
    std::string body;  // the answer's body as received
    std::string error; // why the transfer failed; empty when it did not

    bool transferred() const { return error.empty(); }
    bool succeeded() const { return error.empty() && status >= 200 && status <= 299; }
};

} // namespace Tulm::Net
