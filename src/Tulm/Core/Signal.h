#pragma once

#include "Tulm/Core/TemplateRunnable.h"

#include <tsl/robin_set.h>

#include <mutex>
#include <vector>

namespace Tulm {

// A list of callbacks fired once per frame with the frame's delta time. Callbacks run outside the signal's locks,
// so a callback may connect new runnables to the signal that is firing; they take part from the next emission.
//
// Any thread may connect; emission happens on the main thread.
class Signal {
public:
    Signal();
    // Returns every runnable still connected (or waiting for its return) to the runnable pool.
    ~Signal();

    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    void connect(Runnable* runnable);

    // One firing. `scratch` is the caller's list, reused so that emissions allocate nothing.
    void emit(std::vector<Runnable*>& scratch, float dt);

    size_t connectedCount() const;

private:
    using Set = tsl::robin_set<Runnable*, std::hash<Runnable*>, std::equal_to<Runnable*>,
                               std::allocator<Runnable*>, true>;
    Set connected;
    std::vector<Runnable*> removals;
    mutable std::mutex setMutex;
    std::mutex removalMutex;
};

} // namespace Tulm
