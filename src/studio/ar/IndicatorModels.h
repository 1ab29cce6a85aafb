#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// The navigation-indicator models the studio ships: one per model file the default indicator configuration names
// ("Contents/Indicator/TurnSpot_L.glb"), built into the program, so that they are there wherever it was started
// from. A project's AR client fetches them from the project's folder, like every other file its download list
// names; the list's saver puts a model there when the folder has none of its own.
class IndicatorModels {
public:
    // The bytes of the studio's model for a path inside a project's folder (relative, in the form the indicator
    // configuration names it; "./" and ".." steps are resolved lexically); empty when the studio has none.
    static std::span<const uint8_t> find(const std::filesystem::path& relative);

    // Writes the studio's model for `relative` at `target` (its folders made as needed), written aside and renamed
    // into place; false with a line saying why when the studio has no such model or the file cannot be written.
    static bool writeOut(const std::filesystem::path& relative, const std::filesystem::path& target);
};

} // namespace Tulm::Studio::IntegrationUI
