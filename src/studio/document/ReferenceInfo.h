#pragma once

#include "studio/document/PointerHash.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Statable;

// The liveness and revision record of one document object. Every stored pointer to a document object is checked
// through its record before it is followed: a destroyed object leaves its record behind, marked disposed, so a
// stale pointer is recognised instead of followed. Records live in blocks that never move, so a record pointer
// stays valid for the whole run. A record its object gave back is handed to a later object with its generation
// moved on: whoever kept the record compares generations, so the old object still reads as gone, and the registry
// stays as large as the most objects alive at once. Main thread only; the registry is not locked.
struct ReferenceInfo {
    static constexpr uint16_t Disposed = 0x1;

    uint16_t revision = 0; // wraps at 65,536
    uint16_t flags = 0;
    uint32_t generation = 0; // moves on each time the record is handed out again

    bool isDisposed() const { return (flags & Disposed) != 0; }

    // A new record for the object, or null while the registry is suspended.
    static ReferenceInfo* acquire(const Statable* object);
    // A given-back record, else the next unused one (the registry grows by a block when full); a non-null object
    // is mapped to it, replacing an older record made for the same address.
    static ReferenceInfo* allocate(const Statable* object);
    // Marks the object's record disposed and gives it back for a later object; the address keeps answering
    // "disposed" until the record is handed out again.
    static void release(const Statable* object, ReferenceInfo* info);
    // The newest record made for the address, or null.
    static ReferenceInfo* find(const Statable* object);
    static bool hasEntry(const Statable* object);
    // The liveness test: true when the object has a record that is not disposed. A disposed record answers false
    // with a line on standard output; no record answers false.
    static bool dispose(const Statable* object);
    // Forgets every record. Objects still alive lose theirs (they test as not alive from now on), so that they
    // cannot write into records handed out afresh.
    static void clear();
    // While suspended, new objects get no record. True when it was not suspended before.
    static bool suspend();
    // Ends a suspension and clears the registry; does nothing when not suspended.
    static void resume();
    static bool isSuspended();
};

// The process-wide store of liveness records, created on first use and destroyed at exit.
class ReferenceInfoRegistry {
public:
    static constexpr size_t BlockSize = 1048576; // records per block (8 MiB)

    static ReferenceInfoRegistry& instance();

    size_t capacity() const { return blocks.size() * BlockSize; }
    size_t count() const { return handedOut; }

private:
    friend struct ReferenceInfo;

    struct FreeBlock {
        void operator()(ReferenceInfo* block) const { std::free(block); }
    };

    ReferenceInfoRegistry();

    ReferenceInfo* next();

    std::vector<std::unique_ptr<ReferenceInfo[], FreeBlock>> blocks;
    size_t handedOut = 0;
    tsl::robin_map<const Statable*, ReferenceInfo*, PointerHash> entries;
    // Given-back records with the address each was last mapped from, reused newest first.
    std::vector<std::pair<ReferenceInfo*, const Statable*>> given;
    bool suspended = false;
};

} // namespace Tulm::Studio::IntegrationUI
