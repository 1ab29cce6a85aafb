/*
 * Keeps the editor's shared state in one process-wide object: flags, numbers, named objects,
 * preferences and the UI layout file. Setters change the preference record and mark it, and
 * `ApplyPreference` later carries marked records to the views, the plan and the category names.
 * Per-view gizmos, grids and skyboxes live in the named-object table under names made from a
 * pattern registered for their type, so the pattern must be there before one is set. The free
 * functions at the end are shortcuts to the same object.
 */
#include "studio/core/GlobalContext.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Draw/Gizmo.h"
#include "Tulm/Draw/Grid.h"
#include "Tulm/Draw/Skybox.h"
#include "Tulm/Plan/Plan.h"
#include "Tulm/Plan/Renderer.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/UI/ScreenUI.h"
#include "Tulm/Window/Layout.h"
#include "studio/core/DockLayout.h"
#include "studio/core/POICategoryTable.h"
#include "studio/core/Preference.h"
#include "studio/core/StudioWindow.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/files/FileSystem.h"
#include "studio/files/PlatformServices.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

namespace Tulm::Studio {

namespace {

constexpr int kViews = 4;
// Upper limit for the layout file that `LoadINI` reads: 4 MiB, or 4194304 bytes.
constexpr long long kMaxLayoutFileSize = 4 * 1024 * 1024;

template <typename Map> void reserveTable(Map& map) {
    map.max_load_factor(0.5f);
    map.rehash(16);
}

std::string parentOf(const std::string& path) {
    return FileSystem::parentPathString(FileSystem::toPath(path));
}

} // namespace

GlobalContext* GlobalContext::Instance() {
    static GlobalContext instance;
    return &instance;
}

// When `Instance` makes the object, this runs inside the initialisation of its static, so nothing
// called from here may call `Instance` again: re-entering it is undefined behaviour.
GlobalContext::GlobalContext()
    : dockLayout(std::make_unique<DockLayout>(*this)), screenLayouts(std::make_unique<LayoutTree>()) {
    reserveTable(intSettings);
    reserveTable(flags);
    reserveTable(namedObjects);
    reserveTable(namePatterns);
}

GlobalContext::~GlobalContext() = default;

// Reading an unknown key stores the default, and from then on that value holds: after
// `GetFlag("x", true)`, `GetFlag("x", false)` still gives true. Callers of one key should
// therefore agree on its default.
bool GlobalContext::GetFlag(const std::string& key, bool defaultValue) {
    return flags.try_emplace(key, defaultValue).first->second;
}

void GlobalContext::SetFlag(const std::string& key) {
    flags[key] = true;
}

void GlobalContext::ClearFlag(const std::string& key) {
    flags[key] = false;
}

// Stores the default on the first read as `GetFlag` does: `GetInt("n", 3)` followed by
// `GetInt("n", 7)` gives 3 both times.
int32_t GlobalContext::GetInt(const std::string& key, int32_t defaultValue) {
    return intSettings.try_emplace(key, defaultValue).first->second;
}

void GlobalContext::SetInt(const std::string& key, int32_t value) {
    intSettings[key] = value;
}

// The table takes a bare pointer and frees nothing, so whoever destroys the object must also clear
// its name here. The type is lost, and a reader has to cast back to the very type that was stored.
void GlobalContext::SetObject(const std::string& name, void* object) {
    namedObjects[name] = object;
}

// Null both for an unknown name and for one set to null.
void* GlobalContext::GetObject(const std::string& name) const {
    auto it = namedObjects.find(name);
    return it == namedObjects.end() ? nullptr : it->second;
}

// Builds the table key for one view's object of a type. False when the type has no pattern, and
// `name` is then left unwritten, so callers must check the result before they use it.
bool GlobalContext::patternName(const std::type_info& type, int index, char (&name)[32]) const {
    auto it = namePatterns.find(std::type_index(type));
    if (it == namePatterns.end()) {
        return false;
    }
    // The pattern holds one %d and nothing else of printf's: it is only ever one of the program's own literals,
    // but a stray conversion must not read past the one argument.
    std::string safe;
    bool number = false;
    // Lets the first %d through and doubles every other percent sign. "grid%d" stays as it is and
    // gives "grid2" for index 2; "a%s%d%d" becomes "a%%s%d%%d" and gives "a%s2%d".
    for (size_t i = 0; i < it->second.size(); ++i) {
        const char c = it->second[i];
        if (c == '%' && !number && i + 1 < it->second.size() && it->second[i + 1] == 'd') {
            safe += "%d";
            number = true;
            ++i;
        } else if (c == '%') {
            safe += "%%";
        } else {
            safe += c;
        }
    }
    // Cut to 31 characters and the terminator. Patterns must put the number within that length, or
    // the views would share one key.
    std::snprintf(name, sizeof name, safe.c_str(), index);
    return true;
}

// Without a pattern for the type nothing is stored and the answer is false.
bool GlobalContext::setPerScreen(const std::type_info& type, void* object, int index) {
    char name[32];
    if (!patternName(type, index, name)) {
        return false;
    }
    SetObject(name, object);
    return true;
}

void* GlobalContext::getPerScreen(const std::type_info& type, int index) const {
    char name[32];
    return patternName(type, index, name) ? GetObject(name) : nullptr;
}

// Defined in this source file, so other files can use it only for the types instantiated below; a
// further per-view type needs a line of its own there, or linking fails.
template <typename T> void GlobalContext::RegisterNamePattern(const std::string& pattern) {
    namePatterns[std::type_index(typeid(T))] = pattern;
}
template void GlobalContext::RegisterNamePattern<Gizmo>(const std::string&);
template void GlobalContext::RegisterNamePattern<Grid>(const std::string&);
template void GlobalContext::RegisterNamePattern<Skybox>(const std::string&);

// The key comes from the fixed type `Gizmo`, not from the object's dynamic type, so a derived
// gizmo lands under the same name. The object is stored as a `Gizmo*` turned into `void*`, which
// is what makes the cast back in `GetGizmo` valid.
bool GlobalContext::SetGizmo(Gizmo* gizmo, int index) {
    return setPerScreen(typeid(Gizmo), gizmo, index);
}
bool GlobalContext::SetGrid(Grid* grid, int index) {
    return setPerScreen(typeid(Grid), grid, index);
}
bool GlobalContext::SetSkybox(Skybox* skybox, int index) {
    return setPerScreen(typeid(Skybox), skybox, index);
}
Gizmo* GlobalContext::GetGizmo(int index) const {
    return static_cast<Gizmo*>(getPerScreen(typeid(Gizmo), index));
}
Grid* GlobalContext::GetGrid(int index) const {
    return static_cast<Grid*>(getPerScreen(typeid(Grid), index));
}
Skybox* GlobalContext::GetSkybox(int index) const {
    return static_cast<Skybox*>(getPerScreen(typeid(Skybox), index));
}

// Needs two passes. A drag in any view keeps the old mode in all of them; with a single loop, a
// drag in view 2 would be found only after views 0 and 1 had been switched. The refused request is
// dropped, not kept for later.
void GlobalContext::SetGizmoMode(int32_t mode) {
    for (int i = 0; i < kViews; ++i) {
        if (const Gizmo* gizmo = GetGizmo(i); gizmo && gizmo->isDragging()) {
            return;
        }
    }
    for (int i = 0; i < kViews; ++i) {
        Gizmo* gizmo = GetGizmo(i);
        if (gizmo && gizmo->getMode() != mode) {
            gizmo->setMode(static_cast<Gizmo::Mode>(mode));
        }
    }
}

// Puts the target under the name "focus", trying the selected object, then the current layer, then
// the current stage. A selected object that refuses focus ends the search: the layer is not taken
// in its place, and the earlier target stays.
void GlobalContext::FocusSelection() {
    if (!project) {
        return;
    }
    const IntegrationUI::Selection& selection = project->selection();
    if (IntegrationUI::Identifiable* first = selection.first()) {
        if (first->acceptsFocusRequest()) {
            SetObject("focus", first);
        }
        return;
    }
    if (IntegrationUI::Layer* layer = selection.currentLayer()) {
        SetObject("focus", layer);
    } else if (IntegrationUI::Stage* stage = selection.currentStage()) {
        SetObject("focus", stage);
    }
}

// Only leaves the new suffix and a mark on the window, such as " - Plan" for a project named
// "Plan"; the title itself is not set here.
void GlobalContext::SetWindowTitle(const std::string& projectName) {
    if (!window) {
        return;
    }
    window->titleSuffix = " - " + projectName;
    window->titleDirty = true;
}

// Comparing first keeps a control that sends the same value every frame from marking the record,
// which would make `ApplyPreference` redo its work each time. It uses `preference` unchecked, so
// callers test it beforehand.
template <typename T> void GlobalContext::setPreferenceValue(T& field, T value) {
    if (field != value) {
        field = value;
        preference->changed = true;
    }
}

void GlobalContext::SetLabelFontSize(float size) {
    if (preference) {
        setPreferenceValue(preference->planLabelFontSize, std::clamp(size, 4.0f, 16.0f));
    }
}

// Goes through the setter so that the limits hold for steps too: 15.5 plus 1 gives 16.5, which is
// stored as 16.
void GlobalContext::AddLabelFontSize(float delta) {
    if (preference) {
        SetLabelFontSize(preference->planLabelFontSize + delta);
    }
}

void GlobalContext::SetStageOffAlpha(float alpha) {
    if (preference) {
        setPreferenceValue(preference->planStageOffAlpha, std::clamp(alpha, 0.0f, 1.0f));
    }
}

void GlobalContext::AddStageOffAlpha(float delta) {
    if (preference) {
        SetStageOffAlpha(preference->planStageOffAlpha + delta);
    }
}

void GlobalContext::SetShapeFillAlpha(float alpha) {
    if (preference) {
        setPreferenceValue(preference->planShapeFillAlpha, std::clamp(alpha, 0.0f, 1.0f));
    }
}

void GlobalContext::SetFxaa(bool on) {
    if (preference) {
        setPreferenceValue(preference->fxaaEnabled, on);
    }
}

// Stored without limits, unlike the sizes and alphas above; `ApplyPreference` limits the count on
// its way to the views.
void GlobalContext::SetMsaaSamples(int32_t count) {
    if (preference) {
        setPreferenceValue(preference->msaaSamples, count);
    }
}

// Null without a record, and otherwise whatever the record gives for the group, so callers must
// test the pointer before they write through it.
bool* GlobalContext::LayerGroupVisible(Preference* record, int group) {
    return record ? record->layerGroupVisible(group) : nullptr;
}

void GlobalContext::ToggleLayerGroup(int group) {
    if (bool* visible = LayerGroupVisible(preference.get(), group)) {
        *visible = !*visible;
        preference->changed = true;
    }
}

// The new state comes from the flag, not from the screens, so views that differed agree after one
// toggle. The flag counts as true when it was never set, so the first toggle hides the grids. Only
// screens that really change are marked, and their own mark is enough for `ApplyPreference`.
void GlobalContext::ToggleGrid() {
    const bool shown = !GetFlag("grid.toggle", true);
    if (preference) {
        for (ScreenPreference& screen : preference->screens) {
            if (screen.gridVisible != shown) {
                screen.gridVisible = shown;
                screen.changed = true;
            }
        }
    }
    flags["grid.toggle"] = shown;
}

// The group number is the bit number, so bit 0 stays clear: with only groups 1 and 3 visible the
// mask is 2 + 8 = 10. A group above 7 would not fit into the eight bits.
uint8_t GlobalContext::LayerMask(const Preference& record) {
    uint8_t mask = 0;
    for (int group = 1; group <= Preference::kLayerGroups; ++group) {
        if (record.isLayerVisible(group)) {
            mask |= static_cast<uint8_t>(1u << group);
        }
    }
    return mask;
}

// Works on two levels of marks. The screens come first because each has its own mark and must be
// served even when the record as a whole is unchanged, where the function returns early. With
// nothing marked, a call costs only the checks.
void GlobalContext::ApplyPreference() {
    if (!preference) {
        return;
    }
    Preference& record = *preference;
    for (int i = 0; i < kViews && static_cast<size_t>(i) < record.screens.size(); ++i) {
        ScreenPreference& screen = record.screens[static_cast<size_t>(i)];
        if (!screen.changed) {
            continue;
        }
        // The screen's mark is cleared below even if the view has no skybox or grid, so these must
        // be registered before the change is applied.
        if (Skybox* skybox = GetSkybox(i)) {
            const auto& c = screen.skyboxColor;
            skybox->setColor(c[0], c[1], c[2], c[3]);
        }
        if (Grid* grid = GetGrid(i)) {
            const auto& c = screen.gridLineColor;
            grid->setLineColor({c[0], c[1], c[2], c[3]});
            // Shown or hidden as a node: the mask keeps the grid to its own view.
            grid->setActive(screen.gridVisible);
        }
        screen.changed = false;
    }
    if (!record.changed) {
        return;
    }
    const uint8_t mask = LayerMask(record);
    // The file is taken as it stands; the views get only counts they can use.
    const auto samples = static_cast<uint8_t>(std::clamp(record.msaaSamples, 1, 4));
    // Without a main screen the views are skipped, but the rest still runs and the mark is cleared
    // all the same.
    for (int i = 0; mainScreen && i < kViews; ++i) {
        Screen* view = mainScreen->getSubScreen(static_cast<size_t>(i));
        if (!view) {
            continue;
        }
        if (Scene* scene = view->getScene()) {
            scene->setVisibleLayers(mask, 0xFF);
        }
        view->setAntiAliasing(record.fxaaEnabled);
        view->setSampleCount(samples);
    }
    // The plan's labels follow the label size.
    if (plan && plan->renderer) {
        plan->renderer->style.values[DrawListStyle::TEXT_SIZE].f = record.planLabelFontSize;
    }
    // The category names follow the UI language: Japanese for ja_JP, Korean otherwise.
    IntegrationUI::POICategoryTable::instance().loadForLocale(record.getLocaleType());
    // Called for every applied change of the record, whichever value it was, so the receiver must
    // cope with hearing the same locale again.
    if (record.onLocaleChanged) {
        record.onLocaleChanged(record.localeType);
    }
    record.changed = false;
}

// The name is appended to the directory as it is, so the directory must end with a separator: "/a"
// and "b" would give "/ab". A record exists after the call even when it fails, which lets the
// setters work from then on.
bool GlobalContext::LoadPreference(const std::string& name, const std::string& directory) {
    if (!preference) {
        preference = std::make_unique<Preference>();
    }
    if (name.empty() || directory.empty() || !FileSystem::isDirectory(FileSystem::toPath(directory))) {
        return false;
    }
    // Starts from defaults, so values of an earlier record do not linger. The old record is
    // destroyed here: pointers to it go stale, and a callback set on it goes with it.
    preference = std::make_unique<Preference>();
    // Set before reading, so `SavePreference` has its target even when the file is missing or
    // cannot be read.
    preferencePath = directory + name;
    if (!FileSystem::isFile(FileSystem::toPath(preferencePath))) {
        // A missing file is written at once with the defaults, and the result then tells whether
        // that worked.
        return SavePreference();
    }
    if (!preference->deserialize(preferencePath)) {
        return false;
    }
    Logger::debug("GlobalContext::LoadPreference() -> successfully load {}", preferencePath);
    return true;
}

// Needs an existing folder and creates none. The `changed` mark is left alone: it concerns
// applying the record, not saving it.
bool GlobalContext::SavePreference() {
    if (preferencePath.empty() || !preference ||
        !FileSystem::isDirectory(FileSystem::toPath(parentOf(preferencePath)))) {
        return false;
    }
    if (!preference->serialize(preferencePath)) {
        return false;
    }
    Logger::debug("GlobalContext::SavePreference() -> successfully save {}", preferencePath);
    return true;
}

// True means that the path was accepted, not that a layout was read: a missing or refused file
// gives true as well, and so does a call without a UI context, which only remembers the path for
// `SaveINI`.
bool GlobalContext::LoadINI(const std::string& name, const std::string& directory) {
    if (name.empty() || directory.empty() || !FileSystem::isDirectory(FileSystem::toPath(directory))) {
        return false;
    }
    iniPath = directory + name;
    if (ImGui::GetCurrentContext()) {
        // Must come before the load: ImGui hands a section only to a handler it already knows, so
        // the dock section would otherwise be passed over.
        dockLayout->installSettingsHandler();
        // Read like the preference file: a planted link or someone else's file is not taken.
        std::string text;
        bool refused = false;
        if (TulmStudio_ReadPrivateFile(iniPath, text, refused, kMaxLayoutFileSize)) {
            ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
        } else if (refused) {
            Logger::warn("GlobalContext::LoadINI() -> refused file : {}", iniPath);
        }
    }
    Logger::debug("GlobalContext::LoadINI() -> successfully load {}", iniPath);
    return true;
}

bool GlobalContext::SaveINI() {
    if (iniPath.empty()) {
        return false;
    }
    if (uiScreen) {
        // ImGui saves from whichever context is current, so the UI screen's is selected before the
        // check below.
        uiScreen->makeCurrent();
    }
    if (!ImGui::GetCurrentContext()) {
        return false;
    }
    // Needed for writing too: without its handler the dock section would be missing from the text.
    dockLayout->installSettingsHandler();
    size_t size = 0;
    // The text belongs to the ImGui context and must not be freed; it is used up before another
    // save can overwrite it.
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    // Written aside and renamed, readable by the user only, like the preference file.
    return TulmStudio_WritePrivateFile(iniPath, std::string_view(text, size));
}

std::vector<IntegrationUI::Identifiable*>* GlobalContext::NextScratchList() {
    return project ? &project->nextScratchList() : nullptr;
}

namespace IntegrationUI {

// Without `force` the "auto.focus" flag decides, and it counts as off until set. Unlike
// `FocusSelection`, this does not ask whether the object accepts focus, and a null object clears
// the target.
void FocusItem(Identifiable* object, bool force) {
    GlobalContext* global = GlobalContext::Instance();
    if (force || global->GetFlag("auto.focus", false)) {
        global->SetObject("focus", object);
    }
}

} // namespace IntegrationUI

// Null until a record has been made. `LoadPreference` replaces the record, so callers should ask
// again rather than keep the pointer.
Preference* GetPreference() {
    return GlobalContext::Instance()->preference.get();
}
Tulm::Plan::Plan* GetPlan() {
    return GlobalContext::Instance()->plan;
}
// The selection belongs to the project, so there is none while no project is set.
IntegrationUI::Selection* GetSelection() {
    IntegrationUI::Project* project = GlobalContext::Instance()->project;
    return project ? &project->selection() : nullptr;
}
Context* GetContext() {
    return GlobalContext::Instance()->context;
}
Window* GetWindow() {
    return GlobalContext::Instance()->window;
}
IntegrationUI::LinkInteractionHandler* GetLinkHandler() {
    return GlobalContext::Instance()->linkHandler;
}
Scene* GetMainScene() {
    return GlobalContext::Instance()->mainScene;
}
Screen* GetMainScreen() {
    return GlobalContext::Instance()->mainScreen;
}
UI::ScreenUI* GetUIScreen() {
    return GlobalContext::Instance()->uiScreen;
}
// Reads through the same table, so a default given here binds later callers of the member function
// as well.
bool GetFlag(const std::string& key, bool defaultValue) {
    return GlobalContext::Instance()->GetFlag(key, defaultValue);
}
void SetFlag(const std::string& key) {
    GlobalContext::Instance()->SetFlag(key);
}
void ClearFlag(const std::string& key) {
    GlobalContext::Instance()->ClearFlag(key);
}
int32_t GetInt(const std::string& key, int32_t defaultValue) {
    return GlobalContext::Instance()->GetInt(key, defaultValue);
}
void SetInt(const std::string& key, int32_t value) {
    GlobalContext::Instance()->SetInt(key, value);
}

} // namespace Tulm::Studio
