#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Tulm {
class Application;
class Context;
class Gizmo;
class Grid;
class LayoutTree;
class Scene;
class Screen;
class Skybox;
class Tilemap;
namespace UI {
class ScreenUI;
}
} // namespace Tulm

namespace Tulm::Plan {
class Plan;
} // namespace Tulm::Plan

namespace Tulm::Studio {

class DockLayout;
class Window;
class Preference;

namespace IntegrationUI {
class Identifiable;
class LinkInteractionHandler;
class Project;
class Selection;
} // namespace IntegrationUI

// The editor's process-wide record: the engine objects start-up made (not owned), the current project (not owned),
// the preference record (owned), and the editor's string-keyed tables of settings, flags and named objects. Every
// editor subsystem reaches these through it. Main thread only.
class GlobalContext {
public:
    struct DockSlot {
        int32_t id = 0;
        int32_t index = 0;
        std::vector<int32_t> windows;
    };

    static GlobalContext* Instance();

    GlobalContext();
    ~GlobalContext();
    GlobalContext(const GlobalContext&) = delete;
    GlobalContext& operator=(const GlobalContext&) = delete;

    // Reads of an absent key store the caller's default and return it.
    bool GetFlag(const std::string& key, bool defaultValue);
    void SetFlag(const std::string& key);
    void ClearFlag(const std::string& key);
    int32_t GetInt(const std::string& key, int32_t defaultValue);
    void SetInt(const std::string& key, int32_t value);
    void SetObject(const std::string& name, void* object);
    // Null when absent; never inserts.
    void* GetObject(const std::string& name) const;

    // The per-screen objects of sub-screen `index`, stored under the type's name pattern printed with the index.
    // For `Gizmo`, `Grid` and `Skybox`; replaces an earlier pattern of the type.
    template <typename T> void RegisterNamePattern(const std::string& pattern);
    bool SetGizmo(Gizmo* gizmo, int index);
    bool SetGrid(Grid* grid, int index);
    bool SetSkybox(Skybox* skybox, int index);
    Gizmo* GetGizmo(int index) const;
    Grid* GetGrid(int index) const;
    Skybox* GetSkybox(int index) const;

    // Refused while any gizmo handle is being dragged.
    void SetGizmoMode(int32_t mode);

    void FocusSelection();
    void SetWindowTitle(const std::string& projectName);

    // Each stores only a changed value, and marks the preference changed only then.
    void SetLabelFontSize(float size);
    void AddLabelFontSize(float delta);
    void SetStageOffAlpha(float alpha);
    void AddStageOffAlpha(float delta);
    void SetShapeFillAlpha(float alpha);
    void SetFxaa(bool on);
    void SetMsaaSamples(int32_t count);
    void ToggleLayerGroup(int group);
    void ToggleGrid();
    void SetLayoutMode(int32_t mode) { SetInt("screen.layout.mode", mode); }
    static bool* LayerGroupVisible(Preference* preference, int group);
    // Bit g for each visible layer group g from 1 to 7.
    static uint8_t LayerMask(const Preference& preference);

    void ApplyPreference();

    // Always leaves a record in place (with the defaults when the file cannot be used), so the editor never runs
    // without one; returns whether the file was read or written.
    bool LoadPreference(const std::string& name, const std::string& directory);
    bool SavePreference();
    // The UI layout file, read and written only through the UI library's calls.
    bool LoadINI(const std::string& name, const std::string& directory);
    bool SaveINI();

    // The editor frame: the menu bar, the status bar and the dock layout with the tool bar (`dockLayout`).
    void Render();
    // The bars' contents, called inside their windows once a frame. The shell defines these five (its menu bar and
    // tool bars, which use every room below it); the context reaches them only through the hooks `InstallBars`
    // fills, so nothing here links against the shell.
    void RenderMenuBar();
    void RenderToolBar();
    void RenderStatusBar();
    // Points the bar hooks at the three functions above.
    void InstallBars();
    // The side of the small square icon buttons of the bars and the editor windows.
    std::array<float, 2> GetToolButtonSize() const;
    // The root id and the default slots, once: two slots of one window on the left, one of one window on the
    // right, one of two windows at the bottom.
    void InitializeDockLayout();
    // Appends a slot of `windowCount` dock spaces to `side`.
    void CreateDockNodes(int side, int windowCount);

    void SetProject(IntegrationUI::Project* value) { project = value; }
    std::vector<IntegrationUI::Identifiable*>* NextScratchList();

    Window* window = nullptr;
    Application* application = nullptr;
    Context* context = nullptr;
    Scene* mainScene = nullptr;
    Screen* mainScreen = nullptr;
    UI::ScreenUI* uiScreen = nullptr;
    Tilemap* tilemap = nullptr;
    std::unordered_map<std::string, int32_t> intSettings;
    std::unordered_map<std::string, bool> flags;
    std::unordered_map<std::string, void*> namedObjects;
    std::unordered_map<std::type_index, std::string> namePatterns;
    int32_t interactionMode = 0;
    IntegrationUI::Project* project = nullptr;
    Tulm::Plan::Plan* plan = nullptr;
    std::unique_ptr<Preference> preference;
    IntegrationUI::LinkInteractionHandler* linkHandler = nullptr;
    float uiScale = 1.0f;
    std::string iniPath;
    std::string preferencePath;
    std::array<uint32_t, 6> dockNodeIds{};
    std::array<std::vector<DockSlot>, 6> dockSlots;
    std::vector<int32_t> activeSlots = std::vector<int32_t>(6, 0);
    bool dockLayoutInitialized = false;
    bool firstTabsSelected = false;
    bool dockLayoutBuilt = false;
    bool dockFlagsPending = false;
    float leftWidth = 0.2f;
    float rightWidth = 0.2f;
    float downHeight = 0.33f;
    float leftMaxWidth = 400.0f;
    float rightMaxWidth = 400.0f;
    float downMaxHeight = 320.0f;
    float toolBarHeight = 30.0f;
    float menuBarHeight = 32.0f;
    float statusBarHeight = 32.0f;
    // What the bars show; empty draws empty bars.
    std::function<void()> menuBarContent;
    std::function<void()> toolBarContent;
    std::function<void()> statusBarContent;
    std::unique_ptr<DockLayout> dockLayout;
    // The arrangements of the main screen's views.
    std::unique_ptr<LayoutTree> screenLayouts;

private:
    bool setPerScreen(const std::type_info& type, void* object, int index);
    void* getPerScreen(const std::type_info& type, int index) const;
    bool patternName(const std::type_info& type, int index, char (&name)[32]) const;
    // Stores `value` in `field` when it differs and marks the record changed.
    template <typename T> void setPreferenceValue(T& field, T value);
};

namespace IntegrationUI {
// Asks the cameras to frame the object when "auto.focus" is set, or always with `force`.
void FocusItem(Identifiable* object, bool force);
} // namespace IntegrationUI

// Shorthands on the instance.
Preference* GetPreference();
Tulm::Plan::Plan* GetPlan();
IntegrationUI::Selection* GetSelection();
Context* GetContext();
Window* GetWindow();
IntegrationUI::LinkInteractionHandler* GetLinkHandler();
Scene* GetMainScene();
Screen* GetMainScreen();
UI::ScreenUI* GetUIScreen();
bool GetFlag(const std::string& key, bool defaultValue);
void SetFlag(const std::string& key);
void ClearFlag(const std::string& key);
int32_t GetInt(const std::string& key, int32_t defaultValue);
void SetInt(const std::string& key, int32_t value);

} // namespace Tulm::Studio
