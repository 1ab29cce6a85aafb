/*
 * Builds the glyph materials from embedded packages and registers them with the context under
 * their constant names. A missing or unbuildable package is logged and skipped, so the remaining
 * ones are still registered.
 */
#include "Tulm/Text/FontMaterials.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"

#include "EmbeddedResources.h"

#include <filament/Engine.h>
#include <filament/Material.h>

#include <exception>
#include <string>

namespace Tulm {

void FontMaterials::registerAll(Context& context) {
    if (!context.getEngine()) {
        return;
    }
    static const char* const NAMES[] = {ICON, MASK, SDF, MTSDF, MESH};
    for (const char* name : NAMES) {
        // Makes repeated calls harmless: a name already registered is not built again.
        if (context.findMaterial(name)) {
            continue;
        }
        // Skipping two characters drops the leading colons: "::font_sdf" becomes
        // "materials/font_sdf.filamat".
        const std::string package = std::string("materials/") + (name + 2) + ".filamat";
        auto bytes = EmbeddedResources::find(package);
        if (bytes.empty()) {
            Logger::warn("FontMaterials::registerAll() -> missing material package : {}", package);
            continue;
        }
        filament::Material* material = nullptr;
        try {
            material = filament::Material::Builder().package(bytes.data(), bytes.size()).build(*context.getEngine());
        } catch (const std::exception& panic) {
            Logger::warn("FontMaterials::registerAll() -> material not built : {}", panic.what());
        }
        if (material) {
            context.registerMaterial(name, material);
        }
    }
}

} // namespace Tulm
