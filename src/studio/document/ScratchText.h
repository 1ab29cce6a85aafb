#pragma once

#include "Tulm/Core/ScratchText.h"

namespace Tulm::Studio::IntegrationUI {

// The engine's ring of scratch texts, under the name the editor's code uses.
using ScratchText = Tulm::ScratchText;

} // namespace Tulm::Studio::IntegrationUI
