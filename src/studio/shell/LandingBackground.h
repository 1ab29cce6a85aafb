#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

struct ImDrawList;

namespace filament {
class MaterialInstance;
}

namespace Tulm {
class Context;
class DownscaledQuad;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

// The state of the sign-in landing: the animated full-window background (an instance of the landing material,
// which is built once per run and kept in the context's material registry, drawn small and shown scaled up) and
// the texts and failure flag of the sign-in form. The password lives in a fixed buffer that the form edits in place, so no copy of it is left in
// freed memory, and it is wiped after every sign-in attempt and when the record goes. Main thread only.
class LandingBackground {
public:
    static constexpr const char* MaterialName = "integration_ui::landing_background";
    static constexpr const char* MaterialPackage = "materials/landing_background.filamat";
    static constexpr size_t TextCapacity = 256; // bytes of each input text, the terminating zero included
    // The field is drawn at a twelfth of the display's sides, of the display's shape, its shorter side no shorter
    // than MinimumSide pixels unless the display's is.
    static constexpr float Downscale = 12.0f;
    static constexpr float MinimumSide = 64.0f;

    explicit LandingBackground(Tulm::Context& context);
    ~LandingBackground();
    LandingBackground(const LandingBackground&) = delete;
    LandingBackground& operator=(const LandingBackground&) = delete;

    // The field drawn with the background's material into its small target and shown scaled over the window's
    // pixels (0, 0) to (width, height), at the start of the next frame a window renders, under every view of that
    // window; `list` (the UI's background list) only records that the frame changed, so a frame that draws it is
    // never skipped. False, drawing nothing, without a material instance.
    bool draw(ImDrawList* list, float width, float height);
    // The target's width and height for a display of `width` x `height`.
    static std::pair<uint32_t, uint32_t> fieldSize(float width, float height);

    filament::MaterialInstance* getMaterialInstance() const { return materialInstance; }
    // Null until the first draw, and once the engine has gone.
    Tulm::DownscaledQuad* getField() const { return field; }
    Tulm::Context& getContext() const { return context; }

    // Overwrites the whole password buffer with zero bytes.
    void wipePassword();

    // Edited by the sign-in form in place.
    char email[TextCapacity] = {};
    char password[TextCapacity] = {};
    bool signInFailed = false;

private:
    Tulm::Context& context;
    // Not owned: it goes with the engine.
    filament::MaterialInstance* materialInstance = nullptr;
    // An engine object: destroyed here while the engine lives, else by the context, which clears this pointer.
    Tulm::DownscaledQuad* field = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
