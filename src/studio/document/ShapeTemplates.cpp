/*
 * Keeps the chosen index within a list whose length can change between calls.
 */
#include "studio/document/ShapeTemplates.h"

namespace Tulm::Studio::IntegrationUI {

void ShapeTemplates::select(int64_t index) {
    const auto count = static_cast<int64_t>(templates.size());
    if (count == 0) {
        current = -1;
        return;
    }
    // A C++ remainder keeps its sign, hence the second step: with three templates, -1 gives 2.
    current = static_cast<int32_t>(((index % count) + count) % count);
}

// Null once the public list has shrunk to or below the stored index.
const ShapeTemplates::Template* ShapeTemplates::currentTemplate() const {
    return current >= 0 && current < static_cast<int32_t>(templates.size()) ? &templates[size_t(current)] : nullptr;
}

} // namespace Tulm::Studio::IntegrationUI
