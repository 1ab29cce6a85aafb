#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace Tulm::ArServer {

// Slows password guessing: the failed sign-ins of each key (an account, an address) within a window are kept, and
// from the `free`-th on each further attempt must wait a delay that doubles with every failure (up to the window).
// A success clears its account's key. Any thread may call it.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Rule {
        size_t free = 5;                                        // failures that cost nothing
        std::chrono::seconds window{std::chrono::minutes(15)};  // how long a failure counts
        std::chrono::seconds firstDelay{1};                     // the wait after the `free`-th failure
    };

    LoginThrottle() = default;
    explicit LoginThrottle(Rule rule) : rule_(rule) {}

    // How long the key must still wait before an attempt is heard; zero when it may try now.
    std::chrono::seconds wait(const std::string& key, Clock::time_point now = Clock::now());
    void failed(const std::string& key, Clock::time_point now = Clock::now());
    void succeeded(const std::string& key);

private:
    void forget(Clock::time_point now); // drops failures past the window, and keys left with none

    Rule rule_;
    std::mutex mutex_;
    std::map<std::string, std::deque<Clock::time_point>> failures_;
    Clock::time_point lastSweep_{};
};

} // namespace Tulm::ArServer
