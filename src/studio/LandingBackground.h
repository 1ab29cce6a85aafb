#pragma once

#include <chrono>
#include <cstddef>

struct ImDrawList;

namespace filament {
class MaterialInstance;
}

namespace Tulm {
class Context;
class OffscreenQuad;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

// The state of the sign-in landing: the animated full-window background (an instance of the landing material,
// which is built once per run and kept in the context's material registry, drawn off screen at an eighth of the
// window's width and height, never below 64 pixels a side but for a smaller window, 15 times a second, then
// shown scaled up) and the texts and failure flag of the
// sign-in form. The password lives in a fixed buffer that the form edits in place, so no copy of it is left in
// freed memory, and it is wiped after every sign-in attempt and when the record goes. Main thread only.
class LandingBackground {
public:
    static constexpr const char* MaterialName = "integration_ui::landing_background";
    static constexpr const char* MaterialPackage = "materials/landing_background.filamat";
    static constexpr size_t TextCapacity = 256; // bytes of each input text, the terminating zero included

    explicit LandingBackground(Tulm::Context& context);
    ~LandingBackground();
    LandingBackground(const LandingBackground&) = delete;
    LandingBackground& operator=(const LandingBackground&) = delete;

    // One image over (0, 0) to (width, height) into `list` (the UI's background list). The field moves on when
    // its last picture is a frame period old or the size changed: then it is drawn again off screen and counts as
    // a UI change, so that frame is never skipped; in between the UI draws the same picture. Nothing is drawn
    // without a material instance.
    void draw(ImDrawList* list, float width, float height);

    static constexpr float FramesPerSecond = 15.0f;
    static constexpr int Downscale = 8;
    static constexpr int MinimumSide = 64;

    filament::MaterialInstance* getMaterialInstance() const { return materialInstance; }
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
    // Deleted here, or by the context when it goes first (a landing kept until the program's end).
    Tulm::OffscreenQuad* field = nullptr;
    std::chrono::steady_clock::time_point lastPicture;
};

} // namespace Tulm::Studio::IntegrationUI
