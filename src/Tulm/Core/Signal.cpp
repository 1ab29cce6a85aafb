/*
 * Keeps connected runnables in a set and fires them in two phases: `emit` collects the due ones in
 * the caller's list under the set lock, then runs them unlocked. One-shots move from the set to
 * `removals` before they run and return to the pool afterwards. The destructor therefore empties
 * both containers.
 */
#include "Tulm/Core/Signal.h"

#include <cmath>

namespace Tulm {

Signal::Signal() : connected(16) {
    connected.max_load_factor(0.5f);
    removals.reserve(16);
}

Signal::~Signal() {
    auto& pool = Runnable::Pool();
    for (Runnable* r : connected) {
        pool.release(r);
    }
    for (Runnable* r : removals) {
        pool.release(r);
    }
}

void Signal::connect(Runnable* runnable) {
    if (!runnable) {
        return;
    }
    std::lock_guard<std::mutex> lock(setMutex);
    // The set ignores a runnable that is already connected.
    connected.insert(runnable);
}

size_t Signal::connectedCount() const {
    std::lock_guard<std::mutex> lock(setMutex);
    return connected.size();
}

void Signal::emit(std::vector<Runnable*>& scratch, float dt) {
    scratch.clear();
    {
        std::lock_guard<std::mutex> lock(setMutex);
        bool anyOnce = false;
        for (Runnable* r : connected) {
            bool due = true;
            // An interval of zero or less is due at every emission.
            if (r->interval > 0.0f) {
                r->accumulated += dt;
                due = r->interval <= r->accumulated;
                if (due) {
                    // Keeping the remainder holds the average rate: with interval 0.5, 0.4
                    // accumulated and dt 0.2, the sum 0.6 fires and leaves 0.1. A longer frame
                    // still fires once.
                    r->accumulated = std::fmod(r->accumulated, r->interval);
                }
            }
            if (due) {
                scratch.push_back(r);
                anyOnce |= (r->flags & Runnable::ONCE) != 0;
            }
        }
        // One-shots leave the set after the walk: erasing during it could shift an element already visited
        // (the table wraps round) back under the walk and fire it twice.
        if (anyOnce) {
            std::lock_guard<std::mutex> removalLock(removalMutex);
            for (Runnable* r : scratch) {
                if (r->flags & Runnable::ONCE) {
                    connected.erase(r);
                    removals.push_back(r);
                }
            }
        }
    }
    for (Runnable* r : scratch) {
        r->run();
    }
    {
        // Slots go back only now, because the loop above still used them.
        std::lock_guard<std::mutex> lock(removalMutex);
        auto& pool = Runnable::Pool();
        for (Runnable* r : removals) {
            pool.release(r);
        }
        removals.clear();
    }
    scratch.clear();
}

} // namespace Tulm
