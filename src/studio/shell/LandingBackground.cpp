#include "studio/shell/LandingBackground.h"

#include "EmbeddedResources.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/DownscaledQuad.h"
#include "Tulm/UI/InstanceUI.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

namespace Tulm::Studio::IntegrationUI {

namespace {

filament::Material* landingMaterial(Tulm::Context& context) {
    if (filament::Material* registered = context.findMaterial(LandingBackground::MaterialName)) {
        return registered;
    }
    filament::Engine* engine = context.getEngine();
    const auto package = EmbeddedResources::find(LandingBackground::MaterialPackage);
    if (!engine || package.empty()) {
        Logger::warn("LandingBackground::LandingBackground() -> missing material package : {}",
                     LandingBackground::MaterialPackage);
        return nullptr;
    }
    filament::Material* material = nullptr;
    try {
        material = filament::Material::Builder().package(package.data(), package.size()).build(*engine);
    } catch (const std::exception& panic) {
        // Filament reports a bad package with a panic (an exception).
        Logger::warn("LandingBackground::LandingBackground() -> material not built : {}", panic.what());
    }
    if (material) {
        context.registerMaterial(LandingBackground::MaterialName, material);
    }
    return material;
}

} // namespace

LandingBackground::LandingBackground(Tulm::Context& context) : context(context) {
    if (filament::Material* material = landingMaterial(context)) {
        materialInstance = material->createInstance();
    }
}

LandingBackground::~LandingBackground() {
    wipePassword();
    if (field) {
        context.destroy(field);
    }
}

void LandingBackground::wipePassword() {
    // explicit_bzero: a plain memset of memory that is not read again may be left out by the compiler.
    explicit_bzero(password, sizeof(password));
}

std::pair<uint32_t, uint32_t> LandingBackground::fieldSize(float width, float height) {
    const float w = std::max(1.0f, std::ceil(width));
    const float h = std::max(1.0f, std::ceil(height));
    const float divisor = std::clamp(std::min(w, h) / MinimumSide, 1.0f, Downscale);
    return {uint32_t(std::ceil(w / divisor)), uint32_t(std::ceil(h / divisor))};
}

bool LandingBackground::draw(ImDrawList* list, float width, float height) {
    if (!list || !materialInstance) {
        return false;
    }
    if (!field) {
        field = Tulm::DownscaledQuad::create(&context, materialInstance, &field);
    }
    // The field is soft and slow: drawn at a hundred-and-forty-fourth of the pixels it looks the same scaled up, and
    // costs the software renderer a small part of a core instead of several.
    const auto [w, h] = fieldSize(width, height);
    const auto shown = [](float pixels) { return uint32_t(std::max(1.0f, std::ceil(pixels))); };
    if (!field || !field->resize(w, h, 0, 0, shown(width), shown(height))) {
        return false;
    }
    field->renderInNextFrame();
    list->AddCallback(Tulm::UI::CallbackRevision, reinterpret_cast<void*>(intptr_t(-1)));
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
