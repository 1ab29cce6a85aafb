#pragma once

namespace Tulm {

// An object a library keeps once per context in the context's shared-data registry, under a name of its own. The
// registry owns its entries: the context deletes each through this destructor when it is torn down, after its
// engine objects and before its engine, so an entry may still release engine objects it holds.
class SharedData {
public:
    virtual ~SharedData() = default;
};

} // namespace Tulm
