#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// Records' texts, a batch at a time, with the list each record belongs to.
struct RecordTexts {
    struct Span {
        uint64_t list;
        size_t offset;
        size_t size;
    };
    std::string text;
    std::vector<Span> spans;

    void add(uint64_t list, const char* record, size_t size) {
        spans.push_back({list, text.size(), size});
        text.append(record, size);
    }
};

// Worker threads that take batches of record texts in turn: checked (each record one JSON value, whole) or parsed
// into records, which are handed on in the order the batches came. At most `ahead` batches are between the one
// who gives them and the one who takes them, which bounds the memory; the records of a batch once taken are given
// back and freed by the worker that made them, as a thread frees its own allocations fastest. One thread gives,
// one takes.
class RecordPipeline {
public:
    enum class Work : uint8_t { Check, Parse };
    using Records = std::vector<std::pair<uint64_t, nlohmann::json>>;

    RecordPipeline(Work work, size_t workers, size_t ahead);
    ~RecordPipeline();
    RecordPipeline(const RecordPipeline&) = delete;
    RecordPipeline& operator=(const RecordPipeline&) = delete;

    // A worker count for a reader that keeps one thread of its own busy.
    static size_t defaultWorkers();

    // Takes the batch's texts (leaving `batch` empty, its buffer for reuse); waits while `ahead` batches are under
    // way. False once stopped or once a batch did not check or parse.
    bool give(RecordTexts& batch);
    // Records parsed elsewhere, passed on in their turn.
    bool give(Records&& records);
    // No batch follows; `whole` false when the giver stopped early, which the taker learns at the end.
    void close(bool whole);
    // Check: waits for every batch; true when each of their records is one JSON value.
    bool checked();
    // Parse: the next batch's records, in order, after giving back the previous ones (`records` on entry). False
    // at the end, once stopped, or when a batch did not parse or the giver did not close whole.
    bool take(Records& records);
    // Ends the workers; what was under way is let go.
    void stop();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};

} // namespace Tulm::Studio::IntegrationUI
