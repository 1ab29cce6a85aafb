/*
 * Returns the context's material of the given name, building it from an embedded package and
 * registering it when there is none yet.
 */
#include "Tulm/Draw/detail/BuiltInMaterial.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"

#include "EmbeddedResources.h"

#include <filament/Engine.h>
#include <filament/Material.h>

namespace Tulm::detail {

filament::Material* builtInMaterial(Context* context, const char* name, const char* package, const char* caller,
                                    void (*defaults)(filament::Material*)) {
    if (filament::Material* m = context->findMaterial(name)) {
        return m;
    }
    auto bytes = EmbeddedResources::find(package);
    if (bytes.empty()) {
        Logger::warn("{} -> missing material package : {}", caller, package);
        // Nothing has been registered on failure, so a later call tries again.
        return nullptr;
    }
    filament::Material* m =
        filament::Material::Builder().package(bytes.data(), bytes.size()).build(*context->getEngine());
    if (!m) {
        Logger::warn("{} -> material package does not build : {}", caller, package);
        return nullptr;
    }
    if (defaults) {
        // Runs only on a freshly built material; one found by name keeps its settings, whatever
        // defaults this caller passes.
        defaults(m);
    }
    context->registerMaterial(name, m);
    return m;
}

} // namespace Tulm::detail
