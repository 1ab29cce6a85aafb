#pragma once

#include "Tulm/Net/HttpRequest.h"

#include <string>
#include <vector>

namespace Tulm::Net {

// What came back from one exchange. A transfer that failed (refused URL, no connection, time limit passed, body
// too long, TLS failure) has a non-empty `error` and a non-zero `errorCode`; `status` is then 0 unless an answer
// had begun to arrive. A transfer that succeeded may still carry any HTTP status: judging it is the caller's
// business.
struct HttpResponse {
    long status = 0;                 // the HTTP status code, 0 when no answer arrived
    std::string body;                // the answer's body as received
    std::vector<HttpCookie> cookies; // what the answer's Set-Cookie headers set, as libcurl parsed them
    std::string error;               // why the transfer failed; empty when it did not
    int errorCode = 0;               // libcurl's code for the failure (CURLE_...), or -1 for a request refused here

    bool transferred() const { return error.empty(); }
    bool succeeded() const { return error.empty() && status >= 200 && status <= 299; }
};

} // namespace Tulm::Net
