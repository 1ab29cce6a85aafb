#pragma once

#include <array>
#include <string_view>

namespace Tulm::VisualFSM {

// The fixed name lists the canvas, the property panels and the runnable editors offer: the action methods, the
// animation names and the transition triggers (in trigger-index order). Built once, shared; any thread may read.
class EditorCatalog {
public:
    static constexpr size_t kMethodCount = 8;
    static constexpr size_t kAnimationCount = 7;
    static constexpr size_t kTriggerCount = 11;

    static const EditorCatalog& instance();

    std::array<const char*, kMethodCount> methods;
    std::array<const char*, kAnimationCount> animations;
    std::array<const char*, kTriggerCount> triggers;

    bool hasMethod(std::string_view name) const;
    // The position in `triggers`, -1 when absent (exact, case-sensitive).
    int triggerPosition(std::string_view name) const;
};

} // namespace Tulm::VisualFSM
