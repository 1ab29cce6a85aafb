#pragma once

#include <cstddef>

struct ImDrawList;

namespace filament {
class MaterialInstance;
}

namespace Tulm {
class Context;
}

namespace Tulm::Studio::IntegrationUI {

// The state of the sign-in landing: the animated full-window background (an instance of the landing material,
// which is built once per run and kept in the context's material registry) and the texts and failure flag of the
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

    // One quad over (0, 0) to (width, height) drawn with the background's material, into `list` (the UI's
    // background list); it counts as a UI change, so a frame that draws it is never skipped. Nothing is drawn
    // without a material instance.
    void draw(ImDrawList* list, float width, float height) const;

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
};

} // namespace Tulm::Studio::IntegrationUI
