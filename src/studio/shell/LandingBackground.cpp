#include "studio/shell/LandingBackground.h"

#include "EmbeddedResources.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/UI/InstanceUI.h"

#include <filament/Engine.h>
#include <filament/Material.h>
#include <filament/MaterialInstance.h>
#include <imgui.h>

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
}

void LandingBackground::wipePassword() {
    // explicit_bzero: a plain memset of memory that is not read again may be left out by the compiler.
    explicit_bzero(password, sizeof(password));
}

void LandingBackground::draw(ImDrawList* list, float width, float height) const {
    if (!list || !materialInstance) {
        return;
    }
    list->PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(width, height), false);
    list->AddCallback(Tulm::UI::CallbackOverrideMaterial, materialInstance);
    list->AddCallback(Tulm::UI::CallbackRevision, reinterpret_cast<void*>(intptr_t(-1)));
    list->PrimReserve(6, 4);
    list->PrimRectUV(ImVec2(0.0f, 0.0f), ImVec2(width, height), ImVec2(1.0f, 1.0f), ImVec2(0.0f, 0.0f),
                     IM_COL32_WHITE);
    list->AddCallback(Tulm::UI::CallbackOverrideMaterial, nullptr);
    list->PopClipRect();
}

} // namespace Tulm::Studio::IntegrationUI
