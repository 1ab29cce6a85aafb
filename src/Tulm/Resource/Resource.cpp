#include "Tulm/Resource/Resource.h"

namespace Tulm {

Resource::~Resource() {
    if (loader) {
        loader->pending.erase(this);
    }
}

} // namespace Tulm
