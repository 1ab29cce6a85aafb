#include "studio/LandingBackground.h"

#include "EmbeddedResources.h"
#include "Tulm/Core/Context.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/OffscreenQuad.h"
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

void LandingBackground::draw(ImDrawList* list, float width, float height) {
    if (!list || !materialInstance) {
        return;
    }
    if (!field) {
        field = new Tulm::OffscreenQuad(context, materialInstance, &field);
    }
    // The field is soft and slow: a sixty-fourth of the pixels at a quarter of the frame rate looks the same scaled
    // up, and costs the software renderer a small part of a core instead of several.
    // A small display keeps its own size up to MinimumSide, so the field never turns into a few blocks.
    const auto side = [](float pixels) {
        const float full = std::max(1.0f, std::ceil(pixels));
        return uint32_t(std::max(std::min(full, float(MinimumSide)), std::ceil(pixels / float(Downscale))));
    };
    const uint32_t w = side(width);
    const uint32_t h = side(height);
    const bool resized = w != field->width() || h != field->height();
    if (!field->resize(w, h)) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const bool moved = resized || now - lastPicture >= std::chrono::duration<float>(1.0f / FramesPerSecond);
    if (moved) {
        field->render();
        lastPicture = now;
    }
    list->PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(width, height), false);
    if (moved) {
        list->AddCallback(Tulm::UI::CallbackRevision, reinterpret_cast<void*>(intptr_t(-1)));
    }
    // The target's top row is at v = 1.
    list->AddImage(field->texture(), ImVec2(0.0f, 0.0f), ImVec2(width, height), ImVec2(0.0f, 1.0f),
                   ImVec2(1.0f, 0.0f));
    list->PopClipRect();
}

} // namespace Tulm::Studio::IntegrationUI
