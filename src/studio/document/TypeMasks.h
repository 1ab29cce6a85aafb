#pragma once

#include <cstdint>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// Masks of the document classes' type bits, for tests on the selection's mask; each is worked out once.
// The plannable classes: geometries, POIs, graph nodes and graph edges.
uint32_t PlannableTypeMask();
// Stages, layers and every core item class.
uint32_t DocumentTypeMask();
// Whether a selection with this type-bit mask holds objects of the one registered class only.
bool IsTypeMaskOf(uint32_t mask, const std::string& className);

} // namespace Tulm::Studio::IntegrationUI
