#pragma once

#include <atomic>
#include <mutex>
#include <vector>

namespace Tulm::Net {

// A switch that ends the exchanges made under it. Once `cancel` is called, an exchange in progress ends at once,
// even one whose server has gone silent: its connections are shut down under it, so nothing waits for libcurl's
// next progress check or for a time limit. Exchanges that start later are refused. It cannot be switched back.
//
// Any thread. The exchanges made under a switch must end before it is destroyed.
class HttpCancel {
public:
    HttpCancel() = default;
    HttpCancel(const HttpCancel&) = delete;
    HttpCancel& operator=(const HttpCancel&) = delete;

    void cancel();
    bool cancelled() const { return flag.load(std::memory_order_acquire); }

    // For the transfer: a socket it opened, shut down when the switch is thrown; false (and nothing kept) when it
    // is thrown already.
    bool attach(int socket);
    // Before the transfer closes the socket, so that a number the system hands out again is never shut down.
    void detach(int socket);

private:
    std::atomic<bool> flag{false};
    std::mutex mutex;
    std::vector<int> sockets;
};

} // namespace Tulm::Net
