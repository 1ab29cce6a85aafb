#pragma once

#include "Tulm/Plan/Delegator.h"

namespace Tulm::Plan {

// The delegator's default behaviour: gestures decoded and channels kept per frame; it picks, edits and draws
// nothing. The editor's delegator derives from it and replaces what it does. Main thread only.
class DelegatorImpl : public Delegator {
public:
    using Delegator::Delegator;

    void prepare() override;
    // Resets the tap and hover channels, and the drag and focus channels after a drag's end.
    void finish() override;
    void reset() override {}
    void process(const std::vector<ViewPass>&) override {}
    bool pick(PickQuery&, const filament::math::mat4*, float*) override { return false; }
    void draw(const ViewPass&) override {}
    uint32_t checksum(uint32_t seed) override;
};

} // namespace Tulm::Plan
