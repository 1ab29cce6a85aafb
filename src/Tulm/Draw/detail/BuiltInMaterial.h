#pragma once

namespace filament {
class Material;
}

namespace Tulm {

class Context;

namespace detail {

// The context's material registered as `name`; when there is none yet it is built from the package the program
// carries (`package`, an embedded resource name) and registered. Null, with a log line naming `caller`, when the
// package is missing or does not build. A new registration calls `defaults` on the material first.
filament::Material* builtInMaterial(Context* context, const char* name, const char* package, const char* caller,
                                    void (*defaults)(filament::Material*) = nullptr);

} // namespace detail
} // namespace Tulm
