#pragma once

#include "studio/document/PlanOwner.h"
#include "studio/document/PlanViewRecord.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace Tulm {
class Screen;
}

namespace Tulm::Studio::IntegrationUI {

// The plan view as the editor sees it until the plan view itself is built: one record per attached screen of the
// objects it shows, and the outline being drawn with a drawing tool, which a confirm hands on and a cancel drops.
// Main thread only.
class Plan {
public:
    Plan() = default;

    // The screen's record, empty when it is new.
    PlanViewRecord& attachView(const Tulm::Screen* screen);
    void detachView(const Tulm::Screen* screen);
    // Null for a screen that is not attached.
    PlanViewRecord* view(const Tulm::Screen* screen);
    const PlanViewRecord* view(const Tulm::Screen* screen) const;

    // Hands the outline to `onConfirm` (when set) and empties it.
    void confirmDrawing();
    void cancelDrawing() { drawing.clear(); }

    // The outline being drawn; it belongs to no item.
    Tulm::Plan::Shape drawing;
    std::function<void(const Tulm::Plan::Shape& outline)> onConfirm;

private:
    std::unordered_map<const Tulm::Screen*, PlanViewRecord, PointerHash> views;
};

// Carries the user's confirm and cancel of the outline being drawn to the plan at its next update. Main thread
// only.
class PlanStateHandler {
public:
    static constexpr uint32_t RequestConfirm = 0x1;
    static constexpr uint32_t RequestCancel = 0x2;
    // The drawing tools whose outline the requests address.
    static constexpr int32_t kFirstDrawingTool = 1;
    static constexpr int32_t kLastDrawingTool = 5;

    void request(uint32_t bits) { requestFlags |= bits; }
    // Takes the requests; they reach the plan only while a drawing tool is current. A confirm goes first.
    void update(Plan& plan, int32_t tool);

    uint32_t requestFlags = 0;
};

} // namespace Tulm::Studio::IntegrationUI
