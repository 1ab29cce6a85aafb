/*
 * Anchors the abstract animator interface by defining its virtual destructor.
 */
#include "Tulm/Resource/AnimatorImpl.h"

namespace Tulm {

AnimatorImpl::~AnimatorImpl() = default;

} // namespace Tulm
