#pragma once

#include "Tulm/Core/PointerHash.h"

namespace Tulm::Studio::IntegrationUI {

// The engine's hash of object addresses, where the document's tables name it.
using Tulm::PointerHash;

} // namespace Tulm::Studio::IntegrationUI
