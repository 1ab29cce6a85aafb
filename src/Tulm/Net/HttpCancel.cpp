#include "Tulm/Net/HttpCancel.h"

#include <algorithm>

#include <sys/socket.h>

namespace Tulm::Net {

void HttpCancel::cancel() {
    std::lock_guard lock(mutex);
    flag.store(true, std::memory_order_release);
    // A shut socket wakes the transfer's wait for data with an end of stream; the transfer closes it itself.
    for (const int socket : sockets) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

bool HttpCancel::attach(int socket) {
    std::lock_guard lock(mutex);
    if (flag.load(std::memory_order_relaxed)) {
        return false;
    }
    sockets.push_back(socket);
    return true;
}

void HttpCancel::detach(int socket) {
    std::lock_guard lock(mutex);
    const auto at = std::find(sockets.begin(), sockets.end(), socket);
    if (at != sockets.end()) {
        *at = sockets.back();
        sockets.pop_back();
    }
}

} // namespace Tulm::Net
