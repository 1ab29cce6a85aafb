#pragma once

#include <cstdint>
#include <vector>

// Where a value stands in a project file's tree, as both readers of its text track it: the records are the elements
// of stages[*].layers[*].items, and only those keys at those levels lead on.
namespace Tulm::Studio::IntegrationUI::ProjectStructure {

enum class Role : uint8_t { Other, Root, Stages, Stage, Layers, Layer, Items };

// The key through which an object of this role leads to the next level, or null.
constexpr const char* leadingKey(Role role) {
    switch (role) {
    case Role::Root:
        return "stages";
    case Role::Stage:
        return "layers";
    case Role::Layer:
        return "items";
    default:
        return nullptr;
    }
}

// The role of a value opened inside the innermost frame (an object when `object`). A frame has `role`, `object`
// (it is an object, not an array) and `keyMatches` (its last key was its leading one).
template <class Frame>
Role childRole(const std::vector<Frame>& frames, bool object) {
    if (frames.empty()) {
        return object ? Role::Root : Role::Other;
    }
    const Frame& parent = frames.back();
    if (parent.object) {
        if (!parent.keyMatches || object) {
            return Role::Other;
        }
        switch (parent.role) {
        case Role::Root:
            return Role::Stages;
        case Role::Stage:
            return Role::Layers;
        case Role::Layer:
            return Role::Items;
        default:
            return Role::Other;
        }
    }
    if (!object) {
        return Role::Other;
    }
    switch (parent.role) {
    case Role::Stages:
        return Role::Stage;
    case Role::Layers:
        return Role::Layer;
    default:
        return Role::Other;
    }
}

} // namespace Tulm::Studio::IntegrationUI::ProjectStructure
