#pragma once

#include "studio/document/DocumentMath.h"

#include "Tulm/Shape/Feature.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// The shapes the stamp tool places, the one chosen (-1 none) and how a stamp is sized and spaced. Choosing
// wraps around the list. Main thread only.
class ShapeTemplates {
public:
    struct Template {
        std::string name;
        Tulm::Impl::Feature shape;
    };

    // Stored modulo the list's length: -1 for an empty list, 0 for a list of one.
    void select(int64_t index);
    void next() { select(int64_t(current) + 1); }
    void previous() { select(int64_t(current) - 1); }
    int32_t currentIndex() const { return current; }
    const Template* currentTemplate() const;

    std::vector<Template> templates;
    double2 uniformScaling{1.0, 1.0};
    double2 margin{0.0, 0.0};
    double2 padding{0.0, 0.0};

private:
    int32_t current = -1;
};

} // namespace Tulm::Studio::IntegrationUI
