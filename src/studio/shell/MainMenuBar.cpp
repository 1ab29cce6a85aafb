// The editor's main menu bar, declared again every frame inside the menu-bar window.
#include "studio/core/GlobalContext.h"

#include "Tulm/Core/TextTable.h"
#include "Tulm/UI/Widgets.h"
#include "studio/account/AuthSession.h"
#include "studio/interchange/ConfirmBoxDelegatorG2G.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/interchange/FileAction.h"
#include "studio/interchange/UnsavedWork.h"
#include "studio/shell/MainMenuActions.h"
#include "studio/core/Preference.h"
#include "studio/shell/ScreenSettingsMenu.h"
#include "studio/core/ShortcutManager.h"
#include "studio/core/StudioWindow.h"
#include "studio/account/MenuBarCallbacks.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/shell/UpdatePopups.h"
#include "studio/shell/WindowMigrator.h"
#include "studio/commands/CommandContext.h"
#include "studio/document/Project.h"
#include "studio/document/ScratchText.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace Tulm::Studio {

using IntegrationUI::ScratchText;
using IntegrationUI::TranslatedText;

namespace {

// The English text translated, then "###" and the key; "##" and the key for an empty translation.
const char* menuLabel(const char* text, const char* key) {
    // The label lives in shared scratch storage, not in memory the caller owns: pass it straight
    // to the widget call and don't keep the pointer.
    char* label = ScratchText::next();
    const char* shown = TranslatedText(text);
    if (*shown) {
        // ImGui shows the part before "###" and derives the ID from the rest, so
        // "File###menu.file" stays the same menu when the language, and with it the visible text,
        // changes.
        std::snprintf(label, ScratchText::Capacity, "%s###%s", shown, key);
    } else {
        // With nothing to show, the key still gives the widget an ID of its own; an empty label
        // would leave it with none.
        std::snprintf(label, ScratchText::Capacity, "##%s", key);
    }
    return label;
}

const char* chordHint(const char* chord) {
    // Hint and action look the chord up in the same table, so the text beside an entry belongs to
    // the shortcut that chordItem fires.
    ShortcutManager& shortcuts = ShortcutManager::main();
    return shortcuts.label(shortcuts.indexOf(chord));
}

void fireChord(const char* chord) {
    ShortcutManager& shortcuts = ShortcutManager::main();
    shortcuts.invoke(shortcuts.indexOf(chord));
}

// An entry that shows the chord's hint and fires its shortcut entry.
void chordItem(const char* text, const char* key, const char* chord, bool enabled = true) {
    // ImGui only displays the shortcut text and does not listen for the keys; the key press itself
    // has to be handled by the shortcut manager.
    if (ImGui::MenuItem(menuLabel(text, key), chordHint(chord), false, enabled)) {
        fireChord(chord);
    }
}

void run(const std::function<void()>& action) {
    // Calling an empty std::function throws std::bad_function_call, so an action that was not
    // installed is skipped.
    if (action) {
        action();
    }
}

void renderLocaleMenu(Preference& preference) {
    // localeType is -1 for the system's language, otherwise an index into TextTable::kLocales.
    // MenuItem stands first in the condition so that the entry is drawn every time; the second
    // test keeps a click on the current choice from marking the preference as changed.
    if (ImGui::MenuItem(TranslatedText("System"), nullptr, preference.localeType == -1) &&
        preference.localeType != -1) {
        preference.localeType = -1;
        preference.changed = true;
    }
    ImGui::Separator();
    for (int32_t i = 0; i < TextTable::kLocaleCount; ++i) {
        if (ImGui::MenuItem(TextTable::kLocales[static_cast<size_t>(i)], nullptr, preference.localeType == i) &&
            preference.localeType != i) {
            preference.localeType = i;
            preference.changed = true;
        }
    }
}

void renderApplicationMenu(GlobalContext& global) {
    // A title-less menu would stretch over the whole bar and cover every other menu: fall back to the
    // program's name.
    const char* title = "Velmora";
    if (global.window && !global.window->title.empty()) {
        title = global.window->title.c_str();
    } else if (global.window && !global.window->name.empty()) {
        title = global.window->name.c_str();
    }
    // The fixed key keeps the menu's ID steady while the window title changes. As with every menu
    // here, EndMenu may only follow a BeginMenu that returned true, hence the early return.
    if (!ImGui::BeginMenu(menuLabel(title, "menu.title"))) {
        return;
    }
    // The null test comes first, so without a preference record the submenu is not begun and needs
    // no EndMenu.
    if (global.preference && ImGui::BeginMenu(menuLabel("Locale", "menu.title.locale"))) {
        renderLocaleMenu(*global.preference);
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::MenuItem(menuLabel("Check for update", "menu.title.check.for.update"))) {
        IntegrationUI::OpenSoftwareUpdate();
    }
    ImGui::Separator();
    if (ImGui::MenuItem(menuLabel("Open Source Software Notice", "menu.title.open.source.software.notice"))) {
        IntegrationUI::OpenOpenSourceNotice();
    }
    ImGui::EndMenu();
}

void renderGeoJSONImport(GlobalContext& global) {
    auto& actions = IntegrationUI::MainMenuActions::instance();
    // The list serves one pass: it is emptied, each stage's submenu may append the target clicked
    // in this frame, and a non-empty list starts the import straight away. Without the clear,
    // targets left from an earlier use would count as chosen.
    std::vector<IntegrationUI::Identifiable*>* layers = global.NextScratchList();
    if (!layers) {
        return;
    }
    layers->clear();
    if (global.project && actions.renderImportTargetMenu) {
        for (IntegrationUI::Stage* stage : global.project->stages) {
            actions.renderImportTargetMenu(*layers, stage);
        }
    }
    if (!layers->empty() && actions.importGeoJSON) {
        actions.importGeoJSON(*layers);
    }
}

void renderFileMenu(GlobalContext& global) {
    if (!ImGui::BeginMenu(menuLabel("File", "menu.file"))) {
        return;
    }
    auto& actions = IntegrationUI::MainMenuActions::instance();
    chordItem("New", "menu.file.new", "MOD+N");
    ImGui::Separator();
    chordItem("Open", "menu.file.open", "MOD+O");
    // A disabled BeginMenu returns false, so the body below, which dereferences the preference,
    // runs only when the record exists and holds at least one path.
    const bool hasRecent = global.preference && !global.preference->recentProjects.empty();
    if (ImGui::BeginMenu(menuLabel("Open Recent", "menu.file.open.recent"), hasRecent)) {
        // Opening reorders the list: choose from a copy and open after the loop.
        const std::vector<std::string> recent = global.preference->recentProjects;
        // Points into the copy above, so it is valid only until this block ends.
        const std::string* chosen = nullptr;
        for (const std::string& path : recent) {
            if (ImGui::MenuItem(path.c_str())) {
                chosen = &path;
            }
        }
        if (chosen) {
            // Asks about unsaved work first, as Ctrl+O does.
            IntegrationUI::UnsavedWork::Guard("Open Project",
                                              [path = *chosen] { IntegrationUI::FileAction::OpenProject(path); });
        }
        ImGui::EndMenu();
    }
    ImGui::Separator();
    chordItem("Save", "menu.file.save", "MOD+S");
    chordItem("Save as..", "menu.file.save-as", "MOD+SHIFT+S");
    ImGui::Separator();
    // The labels in this part carry no "###" key, so their own IDs follow the translated text; the
    // pushed strings add a fixed scope around them. Each PopID stands outside its if, because the
    // push happened whether or not the menu opened.
    ImGui::PushID("import");
    if (ImGui::BeginMenu(TranslatedText("Import"))) {
        ImGui::PushID("Project");
        if (ImGui::MenuItem(TranslatedText("Project"))) {
            run(actions.importProject);
        }
        ImGui::PopID();
        ImGui::PushID("GeoJSON");
        if (ImGui::BeginMenu(TranslatedText("GeoJSON"))) {
            renderGeoJSONImport(global);
            ImGui::EndMenu();
        }
        ImGui::PopID();
        ImGui::EndMenu();
    }
    ImGui::PopID();
    ImGui::PushID("export");
    if (ImGui::BeginMenu(TranslatedText("Export"))) {
        if (ImGui::MenuItem(TranslatedText("GeoJSON"))) {
            run(actions.exportGeoJSON);
        }
        if (ImGui::MenuItem(TranslatedText("3D Format"))) {
            IntegrationUI::OpenStageExportG2G();
        }
        ImGui::EndMenu();
    }
    ImGui::PopID();
    ImGui::Separator();
    chordItem("Quit", "menu.file.quit", "MOD+Q");
    ImGui::EndMenu();
}

void renderSyncMenu(GlobalContext& global) {
    // Membership is tested before BeginMenu, so for anyone else the menu is not declared and
    // leaves no empty title in the bar.
    if (!AuthSession::instance().isMember() || !ImGui::BeginMenu(menuLabel("Sync", "menu.sync"))) {
        return;
    }
    // "Saved" means that the project has a file path. Later edits that are not yet on disk do not
    // disable the upload; a project that was never saved does.
    const bool saved = global.project && !global.project->filePath.empty();
    if (ImGui::MenuItem(menuLabel("Upload Project", "menu.sync.upload.project"), nullptr, false, saved)) {
        IntegrationUI::MenuBarCallbacks::OpenUpload();
    }
    if (ImGui::MenuItem(menuLabel("Download Project", "menu.sync.download.project"))) {
        IntegrationUI::MenuBarCallbacks::OpenDownload();
    }
    ImGui::EndMenu();
}

void renderEditMenu() {
    if (!ImGui::BeginMenu(menuLabel("Edit", "menu.edit"))) {
        return;
    }
    const CommandManager& manager = IntegrationUI::CommandContext::Instance().manager;
    // Undo and Redo are greyed out when the command history has nothing for them. The clipboard
    // entries below stay enabled whatever is selected.
    chordItem("Undo", "menu.edit.undo", "MOD+Z", manager.canUndo());
    chordItem("Redo", "menu.edit.redo", "MOD+Y", manager.canRedo());
    ImGui::Separator();
    chordItem("Copy", "menu.edit.copy", "MOD+C");
    chordItem("Cut", "menu.edit.cut", "MOD+X");
    chordItem("Paste", "menu.edit.paste", "MOD+V");
    ImGui::EndMenu();
}

// The ten percentages of an opacity; entry j is checked when j is the value in tenths, rounded.
void percentEntries(GlobalContext& global, float value, void (GlobalContext::*set)(float)) {
    // A value of 0.34 becomes 3.4, then 3, and ticks 30%. One of 0.04 rounds to 0 and ticks
    // nothing, since the entries start at 1.
    const long tenths = std::lround(value * 10.0f);
    for (int j = 1; j <= 10; ++j) {
        char label[32];
        // For j = 7 the label is "70%##7": the "%%" prints one percent sign, ImGui hides
        // everything from "##" on, and the click below sets 0.7.
        std::snprintf(label, sizeof(label), "%d%%##%d", 10 * j, j);
        if (ImGui::MenuItem(label, nullptr, tenths == j)) {
            (global.*set)(static_cast<float>(j) / 10.0f);
        }
    }
}

void renderSteppers(GlobalContext& global, Preference& preference) {
    if (ImGui::BeginMenu(menuLabel("Stage", "menu.stage"))) {
        if (ImGui::BeginMenu(menuLabel("Off-stage Opacity", "opacity"))) {
            // Unlike chordItem, the click changes the value directly through the context; the
            // chord is only looked up for its hint. A change to the step in the shortcut's own
            // action therefore has to be repeated here.
            if (ImGui::MenuItem(menuLabel("Increase", "increase"), chordHint("MOD+SHIFT+="))) {
                global.AddStageOffAlpha(0.1f);
            }
            if (ImGui::MenuItem(menuLabel("Decrease", "decrease"), chordHint("MOD+SHIFT+-"))) {
                global.AddStageOffAlpha(-0.1f);
            }
            ImGui::Separator();
            // The current value is read from the preference but written through the context's
            // setter, passed as a member pointer so that the stage and shape menus can share the
            // same ten entries.
            percentEntries(global, preference.planStageOffAlpha, &GlobalContext::SetStageOffAlpha);
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::BeginMenu(menuLabel("Shape", "menu.shape"))) {
        if (ImGui::BeginMenu(menuLabel("Shape Fill Opacity", "opacity"))) {
            percentEntries(global, preference.planShapeFillAlpha, &GlobalContext::SetShapeFillAlpha);
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::BeginMenu(menuLabel("Label", "menu.label"))) {
        if (ImGui::BeginMenu(menuLabel("Size", "size"))) {
            if (ImGui::MenuItem(menuLabel("Increase", "increase"), chordHint("MOD+="))) {
                global.AddLabelFontSize(1.0f);
            }
            if (ImGui::MenuItem(menuLabel("Decrease", "decrease"), chordHint("MOD+-"))) {
                global.AddLabelFontSize(-1.0f);
            }
            ImGui::Separator();
            // The record's value is read within the menu's range; one set from elsewhere outside it ticks no entry
            // rather than being converted to an int it does not fit.
            const float stored = preference.planLabelFontSize;
            const bool inRange = stored >= Preference::kMinLabelFontSize && stored <= Preference::kMaxLabelFontSize;
            // The cast truncates instead of rounding: an in-range 12.7 ticks the 12 px entry. A
            // NaN fails both comparisons above and so counts as out of range.
            const int size = inRange ? static_cast<int>(stored) : 0;
            for (int j = int(Preference::kMinLabelFontSize); j <= int(Preference::kMaxLabelFontSize); ++j) {
                char label[32];
                std::snprintf(label, sizeof(label), "%d.0 px##%d", j, j);
                if (ImGui::MenuItem(label, nullptr, size == j)) {
                    global.SetLabelFontSize(static_cast<float>(j));
                }
            }
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
}

void renderAntialiasing(Preference& preference) {
    if (!ImGui::BeginMenu(menuLabel("Antialiasing", "menu.antialiasing"))) {
        return;
    }
    if (ImGui::BeginMenu(menuLabel("FXAA", "fxaa"))) {
        // MenuItem gets the flag by value and only draws the tick, so the flag has to be flipped
        // by hand on a click.
        if (ImGui::MenuItem(TranslatedText("Enabled"), nullptr, preference.fxaaEnabled)) {
            preference.fxaaEnabled = !preference.fxaaEnabled;
            preference.changed = true;
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu(menuLabel("MSAA", "msaa"))) {
        for (int32_t count = 1; count <= 4; ++count) {
            char label[32];
            // One sample per pixel means no multisampling, so it is shown as "None"; the others
            // read "X 2" to "X 4". The loop variable is itself the stored sample count.
            if (count == 1) {
                std::snprintf(label, sizeof(label), "%s", TranslatedText("None"));
            } else {
                std::snprintf(label, sizeof(label), "X %d", count);
            }
            // Choosing marks the record even when the count is already stored.
            if (ImGui::MenuItem(label, nullptr, preference.msaaSamples == count)) {
                preference.msaaSamples = count;
                preference.changed = true;
            }
        }
        ImGui::EndMenu();
    }
    ImGui::EndMenu();
}

void renderViewMenu(GlobalContext& global) {
    // Pushed before BeginMenu, so both ways out of this method must pop it: the early return for a
    // closed menu and the normal end.
    ImGui::PushID("menu.view");
    if (!ImGui::BeginMenu(menuLabel("View", "menu.view"))) {
        ImGui::PopID();
        return;
    }
    // May be null. The screen, opacity, label and antialiasing parts are then left out, while the
    // grid entry remains.
    Preference* preference = global.preference.get();
    if (preference && ImGui::BeginMenu(menuLabel("Screen", "screen"))) {
        // Each submenu is titled after the view its entry belongs to.
        static const char* const titles[] = {"Perspective", "Top", "Front"};
        // Titles and screens are matched by index, so screen 0 is the perspective view. The second
        // bound keeps a shorter screen list from being read past its end.
        for (size_t i = 0; i < 3 && i < preference->screens.size(); ++i) {
            IntegrationUI::RenderScreenSettingsMenu(titles[i], preference->screens[i], static_cast<int>(i));
        }
        ImGui::EndMenu();
    }
    const bool gridsShown = global.GetFlag("grid.toggle", true);
    // The text names what a click will do, the opposite of the current state. Both wordings share
    // the key "toggle", so the entry keeps its ID when the text flips.
    chordItem(gridsShown ? "Hide All Grids" : "Show All Grids", "toggle", "MOD+SHIFT+'");
    ImGui::Separator();
    if (preference) {
        renderSteppers(global, *preference);
        ImGui::Separator();
        renderAntialiasing(*preference);
    }
    ImGui::EndMenu();
    ImGui::PopID();
}

void renderAssetMenu() {
    if (!ImGui::BeginMenu(menuLabel("Asset", "menu.asset"))) {
        return;
    }
    auto& actions = IntegrationUI::MainMenuActions::instance();
    // The chord is shown as a hint only; a click runs the installed callback, not the shortcut
    // entry.
    if (ImGui::MenuItem(menuLabel("Import Asset File(s)", "menu.asset.import.files"), chordHint("MOD+SHIFT+I"))) {
        run(actions.importAsset);
    }
    if (ImGui::MenuItem(menuLabel("Import Asset Folder", "menu.asset.import.folder"),
                        chordHint("MOD+ALT+SHIFT+I"))) {
        run(actions.importAssetFolder);
    }
    ImGui::EndMenu();
}

void renderToolsMenu() {
    if (!ImGui::BeginMenu(menuLabel("Tools", "menu.tools"))) {
        return;
    }
    if (ImGui::BeginMenu(menuLabel("Project", "menu.tools.project"))) {
        if (ImGui::MenuItem(menuLabel("Resequence UID", "menu.tools.project.resequence.uid"))) {
            run(IntegrationUI::MainMenuActions::instance().renumberIds);
        }
        ImGui::EndMenu();
    }
    // Has to run before EndMenu, so that the registered tools land inside this menu, below the
    // built-in ones.
    ExpansionRegistry::instance().renderToolMenu();
    ImGui::EndMenu();
}

void renderWindowMenu() {
    if (!ImGui::BeginMenu(menuLabel("Window", "menu.window"))) {
        return;
    }
    IntegrationUI::WindowMigrator::instance().renderMenuItems();
    ExpansionRegistry::instance().renderWindowMenu();
    ImGui::EndMenu();
}

void renderUserMenu() {
    AuthSession& session = AuthSession::instance();
    // The signed-in test comes first, so a signed-out session declares no menu and the address
    // below is read only for a signed-in one.
    if (!session.isSignedIn() || !ImGui::BeginMenu(menuLabel("User", "menu.user"))) {
        return;
    }
    char* email = ScratchText::next();
    // Formatted here instead of by menuLabel, which would pass the address through the translation
    // table. The key after "###" keeps the ID the same for every account.
    std::snprintf(email, ScratchText::Capacity, "%s###menu.user.email", session.email().c_str());
    // The result is ignored: the entry only displays who is signed in.
    ImGui::MenuItem(email);
    if (ImGui::MenuItem(menuLabel("Sign Out", "menu.user.signout"))) {
        // The menu is still open in this frame, so EndMenu must follow even after signing out; the
        // test at the top decides again in the next frame.
        session.logout();
    }
    ImGui::EndMenu();
}

void renderHelpMenu() {
    if (!ImGui::BeginMenu(menuLabel("Help", "menu.help"))) {
        return;
    }
    if (ImGui::BeginMenu(menuLabel("Documentation", "menu.help.documentation"))) {
        if (ImGui::MenuItem(menuLabel("ko_KR", "menu.help.documentation.ko_KR"))) {
            // The page's language comes from the entry, not from the locale preference. The result
            // is dropped, so a page that could not be opened gives no message here.
            IntegrationUI::OpenDocumentation("ko_KR");
        }
        if (ImGui::MenuItem(menuLabel("en_US", "menu.help.documentation.en_US"))) {
            IntegrationUI::OpenDocumentation("en_US");
        }
        ImGui::EndMenu();
    }
    ImGui::EndMenu();
}

} // namespace

// Declares the whole bar for one frame; the order of the calls is the order of the menus from left
// to right. Each helper begins and ends its own menu and returns early when it is closed, so
// control always reaches the style pop at the end.
void GlobalContext::RenderMenuBar() {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The amount is the height of one framed line: a 16 pixel font with a vertical padding of 4
    // gives 24. It needs the matching pop below, or the spacing would leak into later widgets.
    Widgets::PushCompactSpacing(ImGui::GetFontSize() + style.FramePadding.y * 2.0f);
    renderApplicationMenu(*this);
    renderFileMenu(*this);
    renderSyncMenu(*this);
    renderEditMenu();
    renderViewMenu(*this);
    renderAssetMenu();
    renderToolsMenu();
    renderWindowMenu();
    renderUserMenu();
    renderHelpMenu();
    // Called before the pop, so menus added by expansions follow Help and get the same compact
    // spacing.
    ExpansionRegistry::instance().renderMainMenu();
    Widgets::PopStyleVars2();
}

} // namespace Tulm::Studio
