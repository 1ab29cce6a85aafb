/*
 * Runs batches of JSON record texts through worker threads and hands the parsed records back in
 * the order given. Batch n lives in ring slot n % size: give fills it, a worker checks or parses
 * it, and take empties it. In Check work the worker frees the slot itself and checked waits for
 * the overall result. Counters, slot states and flags share one mutex and one condition variable.
 * close marks the end of input, without which checked and take could wait forever, and stop, which
 * the destructor also calls, ends and joins the workers.
 */
#include "studio/document/detail/RecordPipeline.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Larger than any worker index, so the range test in take fails for it and no worker is asked to
// free the records.
constexpr size_t NoWorker = std::numeric_limits<size_t>::max();

} // namespace

struct RecordPipeline::Shared {
    struct Slot {
        enum class State : uint8_t { Free, Queued, Working, Done };
        State state = State::Free;
        RecordTexts texts;
        Records records;
        size_t worker = NoWorker; // who made the records
        bool ok = true;
    };

    // At least one slot, since the slot lookup divides by the ring's size.
    Shared(Work work, size_t ahead) : work(work), slots(std::max<size_t>(ahead, 1)) {}

    // With 4 slots, batch 6 uses slot 2 and has to wait until batch 2 has left it.
    Slot& slot(uint64_t sequence) { return slots[sequence % slots.size()]; }

    bool process(Slot& slot) {
        const RecordTexts& texts = slot.texts;
        try {
            for (const RecordTexts::Span& span : texts.spans) {
                const char* begin = texts.text.data() + span.offset;
                if (work == Work::Check) {
                    // Checks the syntax without building a value, so Check work keeps no records.
                    if (!nlohmann::json::accept(begin, begin + span.size)) {
                        return false;
                    }
                    continue;
                }
                // The last argument turns parse exceptions off; bad text comes back as a discarded
                // value instead.
                nlohmann::json record = nlohmann::json::parse(begin, begin + span.size, nullptr, false);
                if (record.is_discarded()) {
                    return false;
                }
                slot.records.emplace_back(span.list, std::move(record));
            }
        } catch (...) {
            // An exception leaving a thread's function would end the process, so running out of
            // memory, for one, is reported as a failed batch.
            return false;
        }
        return true;
    }

    void run(size_t self) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || started < given || !spent[self].empty(); });
            // Tested before stopping, so records handed back to this worker are freed before it
            // exits.
            if (!spent[self].empty()) {
                std::vector<Records> freeing;
                freeing.swap(spent[self]);
                // Destroying many records can take long, so it happens without the lock, on the
                // thread that built them.
                lock.unlock();
                freeing.clear();
                lock.lock();
                continue;
            }
            // Batches still queued at this point are dropped without being worked on.
            if (stopping) {
                return;
            }
            // Advancing the counter under the lock claims the batch, so no two workers get the
            // same one.
            Slot& current = slot(started++);
            current.state = Slot::State::Working;
            lock.unlock();
            const bool ok = workOn(current);
            lock.lock();
            complete(current, ok, self);
        }
    }

    // Outside the lock: the slot is Working, which nobody else touches.
    bool workOn(Slot& current) {
        if (work == Work::Parse) {
            current.records.reserve(current.texts.spans.size());
        }
        const bool ok = process(current);
        current.texts.text.clear();
        current.texts.spans.clear();
        return ok;
    }

    // Under the lock.
    void complete(Slot& current, bool ok, size_t worker) {
        current.ok = ok;
        // Stays set once any batch fails, which makes give refuse further texts and lets checked
        // return early.
        failed = failed || !ok;
        ++finished;
        current.worker = worker;
        // Nobody takes the result of a Check, so the slot is free again at once; parsed records
        // wait in it for take.
        current.state = work == Work::Check ? Slot::State::Free : Slot::State::Done;
        // Givers, takers and workers wait on the same variable for different conditions, so waking
        // just one could wake the wrong one.
        changed.notify_all();
    }

    const Work work;
    std::vector<Slot> slots; // a ring: batch n in slot n % size
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t given = 0;
    uint64_t started = 0;
    uint64_t finished = 0;
    uint64_t taken = 0;
    size_t lastWorker = NoWorker;
    bool closed = false;
    bool whole = true;
    bool stopping = false;
    bool failed = false;
    std::vector<std::vector<Records>> spent; // per worker, to be freed there
    std::vector<std::thread> threads;
};

RecordPipeline::RecordPipeline(Work work, size_t workers, size_t ahead)
    : shared(std::make_unique<Shared>(work, ahead)) {
    // Sized before the first thread starts, because run indexes this list with its worker number
    // straight away.
    shared->spent.resize(workers);
    shared->threads.reserve(workers);
    try {
        for (size_t i = 0; i < workers; ++i) {
            shared->threads.emplace_back([this, i] { shared->run(i); });
        }
    } catch (const std::system_error&) {
        // Fewer workers than asked for; without any, the giver does the work itself.
    }
}

RecordPipeline::~RecordPipeline() {
    stop();
}

size_t RecordPipeline::defaultWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    // Leaves two cores for other threads, within 1 to 3 workers: 8 cores give 3, 4 give 2, and an
    // unknown count of 0 gives 1.
    return std::clamp<size_t>(cores > 2 ? cores - 2 : 1, 1, 3);
}

bool RecordPipeline::give(RecordTexts& batch) {
    std::unique_lock<std::mutex> lock(shared->mutex);
    // The slot is chosen before the wait, during which the lock is released, so only one thread
    // may give at a time.
    Shared::Slot& slot = shared->slot(shared->given);
    shared->changed.wait(lock,
                         [&] { return shared->stopping || shared->failed || slot.state == Shared::Slot::State::Free; });
    if (shared->stopping || shared->failed) {
        return false;
    }
    // The swap hands the giver the slot's earlier buffers, which were cleared but keep their
    // capacity, so later batches can reuse them.
    std::swap(slot.texts, batch);
    batch.text.clear();
    batch.spans.clear();
    ++shared->given;
    if (shared->threads.empty()) {
        ++shared->started;
        slot.state = Shared::Slot::State::Working;
        lock.unlock();
        const bool ok = shared->workOn(slot);
        lock.lock();
        shared->complete(slot, ok, NoWorker);
        return ok;
    }
    slot.state = Shared::Slot::State::Queued;
    shared->changed.notify_all();
    return true;
}

bool RecordPipeline::give(Records&& records) {
    std::unique_lock<std::mutex> lock(shared->mutex);
    Shared::Slot& slot = shared->slot(shared->given);
    shared->changed.wait(lock, [&] { return shared->stopping || slot.state == Shared::Slot::State::Free; });
    if (shared->stopping) {
        return false;
    }
    slot.records = std::move(records);
    slot.worker = NoWorker;
    slot.ok = true;
    slot.state = Shared::Slot::State::Done;
    ++shared->given;
    ++shared->started;
    ++shared->finished;
    shared->changed.notify_all();
    return true;
}

void RecordPipeline::close(bool whole) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->closed = true;
    shared->whole = whole;
    shared->changed.notify_all();
}

bool RecordPipeline::checked() {
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->changed.wait(lock, [&] {
        // A failure ends the wait at once; success needs the input closed and every given batch
        // finished.
        return shared->stopping || shared->failed || (shared->closed && shared->finished == shared->given);
    });
    return !shared->stopping && !shared->failed && shared->whole;
}

bool RecordPipeline::take(Records& records) {
    Records spent = std::move(records);
    records = Records();
    std::unique_lock<std::mutex> lock(shared->mutex);
    // The caller passes in the records of its previous take, and they go back to the worker that
    // made them. Records no worker made are freed here, outside the lock.
    if (shared->lastWorker < shared->spent.size()) {
        shared->spent[shared->lastWorker].push_back(std::move(spent));
        shared->changed.notify_all();
    } else if (!spent.empty()) {
        lock.unlock();
        spent = Records();
        lock.lock();
    }
    shared->lastWorker = NoWorker;
    Shared::Slot& slot = shared->slot(shared->taken);
    shared->changed.wait(lock, [&] {
        return shared->stopping || slot.state == Shared::Slot::State::Done ||
               (shared->closed && shared->taken == shared->given);
    });
    // A failed batch stays in its slot and the count does not advance, so taking again fails
    // again. The caller's records are empty by then.
    if (shared->stopping || slot.state != Shared::Slot::State::Done || !slot.ok) {
        return false;
    }
    records = std::move(slot.records);
    slot.records = Records();
    shared->lastWorker = slot.worker;
    slot.state = Shared::Slot::State::Free;
    ++shared->taken;
    shared->changed.notify_all();
    return true;
}

void RecordPipeline::stop() {
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        // Set under the lock, so a thread that has just tested its condition and is about to sleep
        // cannot miss the wake-up.
        shared->stopping = true;
    }
    shared->changed.notify_all();
    for (std::thread& thread : shared->threads) {
        // Threads already joined are skipped, which lets the destructor follow an explicit stop.
        if (thread.joinable()) {
            thread.join();
        }
    }
}

} // namespace Tulm::Studio::IntegrationUI
