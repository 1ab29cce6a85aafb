#pragma once

#include "Tulm/Core/Color.h"

namespace Tulm::Studio::IntegrationUI {

// The engine's RGBA8 colour helpers, where the item kinds name them.
using Tulm::offsetRGBA8;
using Tulm::toRGBA8;

} // namespace Tulm::Studio::IntegrationUI
