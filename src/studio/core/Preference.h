#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tulm::Studio {

// The scene settings of one view of the main screen.
struct ScreenPreference {
    std::array<float, 4> skyboxColor{0.125f, 0.125f, 0.125f, 1.0f};
    std::array<float, 4> gridLineColor{0.2f, 0.2f, 0.2f, 0.2f};
    bool gridVisible = true;
    // The entry must be pushed into its view; never stored.
    bool changed = true;

    static ScreenPreference defaults(size_t index);
};

// The user's settings, the in-memory form of the preference file. Owned by the GlobalContext; run-time changes only
// set the changed flags, and the GlobalContext pushes the values into the views once per frame. Main thread only.
class Preference {
public:
    static constexpr int kLayerGroups = 7;
    static constexpr size_t kRecentProjects = 5;
    // The ranges a read value must fall in, those the menus offer and the setters clamp to; "locale.type" takes
    // -1 (the system's) or one of the ten locales.
    static constexpr float kMinLabelFontSize = 4.0f;
    static constexpr float kMaxLabelFontSize = 16.0f;
    static constexpr int32_t kMinMsaaSamples = 1;
    static constexpr int32_t kMaxMsaaSamples = 4;
    static constexpr int32_t kLocales = 10;

    Preference();

    // Writes the record beside the path and renames it over the file (0600), so a failed write keeps the old file.
    bool serialize(const std::string& path) const;
    // Reads the file into the record. A file that is not the writer's form keeps the defaults for what is wrong,
    // with a WARN line; a file that is no JSON object at all is moved aside (".bad") so that the next save does not
    // lose what it held.
    bool deserialize(const std::string& path);
    // The JSON text the writer produces.
    std::string toText() const;
    // False when the text is not a JSON object (the record keeps its defaults then).
    bool fromText(const std::string& text, const std::string& source);

    void addRecentProject(const std::string& path);
    int32_t getLocaleType() const;
    // `layerVisible` of layer types 1 to 7; false for any other.
    bool isLayerVisible(int layerType) const;
    // The address of the visibility flag of layer group 1 to 7, or null.
    bool* layerGroupVisible(int group);

    std::vector<ScreenPreference> screens;
    std::array<bool, kLayerGroups> layerVisible{true, true, true, true, true, true, true};
    float planShapeFillAlpha = 0.1f;
    int32_t planLabelMode = 0;
    float planLabelFontSize = 10.0f;
    bool planJointLinkShow = true;
    float planStageOffAlpha = 0.5f;
    bool fxaaEnabled = false;
    int32_t msaaSamples = 1;
    int32_t localeType = -1;
    std::function<void(int32_t)> onLocaleChanged;
    std::vector<std::string> recentProjects;
    bool changed = true;
};

// The index of the first of the ten locale codes found in `code`; 0 when none is.
int32_t localeIndexFromCode(const std::string& code);
// The locale code of index 0 to 9; "" for any other.
const char* localeCode(int32_t index);

} // namespace Tulm::Studio
