#pragma once

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

class Statable;
struct ReferenceInfo;

// A weak reference held inside a document object (an item's asset, an appendix's target). It copies the target's
// revision so that its holder's update can tell, by comparing two small numbers, whether the target changed, and
// it clears itself once the target is deleted. Main thread only.
class Reference {
public:
    static constexpr uint16_t Disposed = 0x1; // mirrors the target record's disposed bit
    static constexpr uint16_t Resync = 0x2;   // the next update copies the record and reports a change

    // Points at the target (null allowed) and asks the next update to resync.
    void set(Statable* object);
    // True when the target changed or went since the last update; a gone target leaves the reference empty.
    bool update();

    Statable* target() const { return object; }
    // The target's record, or null once the record was handed to another object.
    ReferenceInfo* info() const;
    uint16_t revision() const { return copiedRevision; }
    uint16_t flags() const { return copiedFlags; }

private:
    Statable* object = nullptr;
    uint16_t copiedRevision = 0;
    uint16_t copiedFlags = 0;
    uint32_t generation = 0; // of the record when set
    ReferenceInfo* record = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
