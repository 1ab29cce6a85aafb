/*
 * Logs a refused append as a warning with both sizes; nothing is thrown or grown here.
 */
#include "Tulm/Resource/FixedCapacityVector.h"

#include "Tulm/Core/Logger.h"

namespace Tulm::detail {

void reportCapacityExceeded(size_t requested, size_t capacity) {
    Logger::warn("FixedCapacityVector::push_back() -> capacity exceeded : requested size {}, available capacity {}",
                 requested, capacity);
}

} // namespace Tulm::detail
