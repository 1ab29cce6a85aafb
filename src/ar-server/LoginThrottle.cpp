#include "ar-server/detail/LoginThrottle.h"

#include <algorithm>

namespace Tulm::ArServer {

std::chrono::seconds LoginThrottle::wait(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    forget(now);
    const auto found = failures_.find(key);
    if (found == failures_.end() || found->second.size() < rule_.free) {
        return std::chrono::seconds(0);
    }
    const size_t beyond = std::min<size_t>(found->second.size() - rule_.free, 20);
    const auto delay = std::min<std::chrono::seconds>(rule_.firstDelay * (int64_t(1) << beyond), rule_.window);
    const auto left = found->second.back() + delay - now;
    if (left <= Clock::duration::zero()) {
        return std::chrono::seconds(0);
    }
    // Rounded up: a client that waits what it is told is heard.
    return std::chrono::ceil<std::chrono::seconds>(left);
}

void LoginThrottle::failed(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::deque<Clock::time_point>& times = failures_[key];
    times.push_back(now);
    // The delay stops growing at the window, long before this many.
    if (times.size() > rule_.free + 32) {
        times.pop_front();
    }
}

void LoginThrottle::succeeded(const std::string& key) {
    std::lock_guard lock(mutex_);
    failures_.erase(key);
}

void LoginThrottle::forget(Clock::time_point now) {
    // A sweep of every key at most once a second keeps the map to the keys that failed within the window.
    if (now - lastSweep_ < std::chrono::seconds(1)) {
        return;
    }
    lastSweep_ = now;
    for (auto at = failures_.begin(); at != failures_.end();) {
        std::deque<Clock::time_point>& times = at->second;
        while (!times.empty() && now - times.front() > rule_.window) {
            times.pop_front();
        }
        at = times.empty() ? failures_.erase(at) : std::next(at);
    }
}

} // namespace Tulm::ArServer
