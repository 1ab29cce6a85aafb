/*
 * Holds the editor's settings and converts them to and from JSON text. `serialize` writes what
 * `toText` builds; `deserialize` reads a size-limited file and hands it to `fromText`, where a
 * `Reader` takes the keys one by one and leaves a field as it was when its value is missing or
 * unusable. A refused file, or one that is no JSON object, is renamed out of the way. Parsing sets
 * `changed`, so the values can be pushed to the views afterwards. Apart from the layer keys,
 * writer and reader spell each key separately, and the two spellings must agree.
 */
#include "studio/core/Preference.h"

#include "Tulm/Core/Logger.h"
#include "studio/files/PlatformServices.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tulm::Studio {

using nlohmann::json;

namespace {

// The position is the locale index that "locale.type" stores, so reordering the codes would change
// the language of saved files.
constexpr const char* kLocaleCodes[] = {"en_US", "ko_KR", "zh_CN", "zh_TW", "ja_JP",
                                        "fr_FR", "de_DE", "it_IT", "pt_BR", "es_ES"};

// File keys of layer types 1 to 7.
constexpr const char* kLayerKeys[Preference::kLayerGroups] = {
    "layer.visible.object", "layer.visible.reference", "layer.visible.shape",   "layer.visible.symbol",
    "layer.visible.route",  "layer.visible.arrow",     "layer.visible.labeling"};

// A settings file larger than this is not ours.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;

// The floats are stored as doubles: 0.2f is written as 0.20000000298023224 and becomes the same
// float again when it is cast back on reading.
json colorArray(const std::array<float, 4>& c) {
    return json::array({c[0], c[1], c[2], c[3]});
}

class Reader {
public:
    Reader(const json& document, const std::string& source) : doc(document), source(source) {}

    // A number within [low, high]: integers truncated toward zero; anything else keeps the default, with a warning
    // (a value past the range would reach the menus and panels that show it, which take it as one of theirs).
    template <typename T> void number(const char* key, T& field, T low, T high) {
        const json* value = find(key);
        if (!value) {
            return;
        }
        if (!value->is_number() && !value->is_boolean()) {
            wrongType(key);
            return;
        }
        double d = value->is_boolean() ? (value->get<bool>() ? 1.0 : 0.0) : value->get<double>();
        if constexpr (std::is_integral_v<T>) {
            // Truncated before the range test: 4.7 samples become 4 and pass, while 5 is refused.
            d = std::trunc(d);
        }
        // NaN fails both comparisons too.
        if (!(d >= double(low) && d <= double(high))) {
            Logger::warn("Preference::deserialize() -> {} of {} is outside {} to {}, the default {} stays, in {}", key,
                         value->dump(), low, high, field, source);
            faults++;
            return;
        }
        // Comes after the range test because casting a double that does not fit the target type is
        // undefined.
        field = static_cast<T>(d);
    }

    void boolean(const char* key, bool& field) {
        if (const json* value = find(key)) {
            if (value->is_boolean()) {
                field = value->get<bool>();
            } else {
                wrongType(key);
            }
        }
    }

    void string(const char* key, std::string& field) {
        if (const json* value = find(key)) {
            if (value->is_string()) {
                field = value->get<std::string>();
            } else {
                wrongType(key);
            }
        }
    }

    void strings(const char* key, std::vector<std::string>& field) {
        const json* value = find(key);
        if (!value) {
            return;
        }
        if (!value->is_array()) {
            wrongType(key);
            return;
        }
        // A wrong element is left out with a warning; the strings around it are still taken.
        for (const json& element : *value) {
            if (element.is_string()) {
                field.push_back(element.get<std::string>());
            } else {
                wrongType(key);
            }
        }
    }

    // Four numbers, or the colour stays as it is.
    bool color(const json& object, const char* key, std::array<float, 4>& field) {
        auto it = object.find(key);
        if (it == object.end()) {
            return true;
        }
        // The limit keeps the later cast to float defined: 1e39 is refused.
        auto component = [](const json& v) {
            return v.is_number() && std::fabs(v.get<double>()) <= double(std::numeric_limits<float>::max());
        };
        // The size is tested before `begin() + 4` is formed, and all four components are checked
        // before the first is stored, so a bad one cannot leave a half-changed colour. Elements
        // past the fourth are ignored.
        if (!it->is_array() || it->size() < 4 || !std::all_of(it->begin(), it->begin() + 4, component)) {
            wrongType(key);
            return false;
        }
        for (size_t i = 0; i < 4; ++i) {
            field[i] = static_cast<float>((*it)[i].get<double>());
        }
        return true;
    }

    void wrongType(const char* key) {
        Logger::warn("Preference::deserialize() -> wrong type of {} in {}", key, source);
        faults++;
    }

    int faults = 0;

private:
    // Null for an absent key, which the callers pass over without a warning, so a file that lacks
    // a key just keeps the default.
    const json* find(const char* key) const {
        auto it = doc.find(key);
        return it == doc.end() ? nullptr : &*it;
    }

    const json& doc;
    const std::string& source;
};

// Keeps a file the reader could not use, so the next save does not overwrite what the user may want back.
void moveAside(const std::string& path) {
    const std::string aside = path + ".bad";
    // On POSIX systems the rename replaces an earlier ".bad" file, so only the latest is kept.
    // When it fails, the file stays in place and nothing is logged.
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
        Logger::warn("Preference::deserialize() -> kept the unreadable file as {}", aside);
    }
}

} // namespace

ScreenPreference ScreenPreference::defaults(size_t index) {
    ScreenPreference entry;
    if (index == 1) {
        entry.skyboxColor = {0.25f, 0.25f, 0.25f, 1.0f};
        entry.gridLineColor = {0.375f, 0.375f, 0.375f, 0.375f};
    }
    return entry;
}

Preference::Preference() {
    for (size_t i = 0; i < 4; ++i) {
        screens.push_back(ScreenPreference::defaults(i));
    }
}

std::string Preference::toText() const {
    json doc = json::object();
    json list = json::array();
    for (const ScreenPreference& screen : screens) {
        list.push_back({{"skybox.color", colorArray(screen.skyboxColor)},
                        {"grid.line.color", colorArray(screen.gridLineColor)},
                        {"grid.visible", screen.gridVisible}});
    }
    doc["screens"] = std::move(list);
    for (int i = 0; i < kLayerGroups; ++i) {
        doc[kLayerKeys[i]] = layerVisible[static_cast<size_t>(i)];
    }
    doc["plan.shape.fill.alpha"] = planShapeFillAlpha;
    doc["plan.label.mode"] = planLabelMode;
    doc["plan.label.font.size"] = planLabelFontSize;
    doc["plan.stage.off.alpha"] = planStageOffAlpha;
    doc["plan.joint.link.show"] = planJointLinkShow;
    doc["antialiasing.fxaa.enable"] = fxaaEnabled;
    doc["antialiasing.msaa.samples"] = msaaSamples;
    // Set to an array first, so that an empty list is written as [] and not left out.
    doc["recent.projects"] = json::array();
    for (const std::string& recent : recentProjects) {
        doc["recent.projects"].push_back(recent);
    }
    doc["locale.type"] = localeType;
    // Text that is not UTF-8 (a path of odd bytes) is replaced rather than failing the whole file.
    return doc.dump(4, ' ', false, json::error_handler_t::replace);
}

bool Preference::serialize(const std::string& path) const {
    if (!TulmStudio_WritePrivateFile(path, toText())) {
        Logger::fatal("Preference::serialize() -> cannot write file to path : {}", path);
        return false;
    }
    return true;
}

bool Preference::deserialize(const std::string& path) {
    std::string text;
    bool refused = false;
    // `refused` tells a file that must not be used, which is moved aside, from any other failed
    // read, where the path is left alone.
    if (!TulmStudio_ReadPrivateFile(path, text, refused, kMaxFileSize)) {
        if (refused) {
            Logger::warn("Preference::deserialize() -> refused a file that is not the user's own : {}", path);
            moveAside(path);
        } else {
            Logger::fatal("Preference::deserialize() -> file does not exists : {}", path);
        }
        return false;
    }
    if (!fromText(text, path)) {
        moveAside(path);
        return false;
    }
    return true;
}

bool Preference::fromText(const std::string& text, const std::string& source) {
    // With exceptions off, a syntax error yields a discarded value, so damaged text takes the same
    // way out as a top-level array or number.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Logger::warn("Preference::deserialize() -> not a settings object : {}", source);
        // Set on failure as well, so that the views still get the values the record holds.
        changed = true;
        return false;
    }
    Reader reader(doc, source);
    auto list = doc.find("screens");
    if (list != doc.end() && list->is_array()) {
        // Cleared only once the list is known to be an array; a value of another type leaves the
        // present screens alone.
        screens.clear();
        for (const json& element : *list) {
            ScreenPreference entry = ScreenPreference::defaults(0);
            if (element.is_object()) {
                reader.color(element, "skybox.color", entry.skyboxColor);
                reader.color(element, "grid.line.color", entry.gridLineColor);
                auto visible = element.find("grid.visible");
                if (visible != element.end()) {
                    if (visible->is_boolean()) {
                        entry.gridVisible = visible->get<bool>();
                    } else {
                        reader.wrongType("grid.visible");
                    }
                }
            } else {
                reader.wrongType("screens");
            }
            // Pushed even when the element was unusable, so that the screens after it keep their
            // index.
            screens.push_back(entry);
        }
        // A list of one entry is filled up with `defaults(1)` to `defaults(3)`, so at least four
        // screens exist afterwards; a longer list is kept whole.
        while (screens.size() < 4) {
            screens.push_back(ScreenPreference::defaults(screens.size()));
        }
    } else if (list != doc.end()) {
        reader.wrongType("screens");
    }
    for (int i = 0; i < kLayerGroups; ++i) {
        reader.boolean(kLayerKeys[i], layerVisible[static_cast<size_t>(i)]);
    }
    reader.number("plan.shape.fill.alpha", planShapeFillAlpha, 0.0f, 1.0f);
    reader.number("plan.label.mode", planLabelMode, std::numeric_limits<int32_t>::min(),
                  std::numeric_limits<int32_t>::max());
    reader.number("plan.label.font.size", planLabelFontSize, kMinLabelFontSize, kMaxLabelFontSize);
    reader.number("plan.stage.off.alpha", planStageOffAlpha, 0.0f, 1.0f);
    reader.boolean("plan.joint.link.show", planJointLinkShow);
    reader.boolean("antialiasing.fxaa.enable", fxaaEnabled);
    reader.number("antialiasing.msaa.samples", msaaSamples, kMinMsaaSamples, kMaxMsaaSamples);
    reader.strings("recent.projects", recentProjects);
    reader.number("locale.type", localeType, -1, kLocales - 1);
    // Reached even when single keys were wrong: such a file counts as read and is not moved aside,
    // and the next save writes the kept values in their place.
    changed = true;
    return true;
}

void Preference::addRecentProject(const std::string& path) {
    // Removing the path first moves a repeated one to the front instead of listing it twice: [a,
    // b, c, d, e] with c gives [c, a, b, d, e], and with f it gives [f, a, b, c, d]. Paths are
    // compared as plain strings.
    recentProjects.erase(std::remove(recentProjects.begin(), recentProjects.end(), path), recentProjects.end());
    recentProjects.insert(recentProjects.begin(), path);
    if (recentProjects.size() > kRecentProjects) {
        recentProjects.resize(kRecentProjects);
    }
}

// The system's locale is asked for on each call and not stored, so `localeType` stays -1 and the
// setting goes on following the system.
int32_t Preference::getLocaleType() const {
    return localeType != -1 ? localeType : localeIndexFromCode(TulmStudio_GetAppleLocale());
}

// Types count from 1, so type 3 reads element 2. The range test comes first: 0 and 8 give false
// without touching the array.
bool Preference::isLayerVisible(int layerType) const {
    return layerType >= 1 && layerType <= kLayerGroups && layerVisible[static_cast<size_t>(layerType - 1)];
}

// The pointer leads into this record and must not outlive it; writing through it does not set
// `changed`.
bool* Preference::layerGroupVisible(int group) {
    return group >= 1 && group <= kLayerGroups ? &layerVisible[static_cast<size_t>(group - 1)] : nullptr;
}

int32_t localeIndexFromCode(const std::string& code) {
    for (int32_t i = 0; i < 10; ++i) {
        // A substring match lets "ko_KR.UTF-8" give 1; "fr_CA" contains none of the codes and
        // falls back to 0, en_US.
        if (code.find(kLocaleCodes[i]) != std::string::npos) {
            return i;
        }
    }
    return 0;
}

const char* localeCode(int32_t index) {
    return index >= 0 && index < 10 ? kLocaleCodes[index] : "";
}

} // namespace Tulm::Studio
