/*
 * Draws the project inspector: identity, coordinate reference system, base map, sync information
 * and locales. A CRS edit is staged in the project's target fields and marked as pending, next to
 * the values in force. Cancel copies the old values back, while Apply opens a confirmation box
 * whose answer leads to ApplyProjectCRS(), which runs the change as a command. The other settings
 * take effect as soon as they are edited.
 */
#include "studio/panels/EditableProject.h"

#include "studio/interchange/CommandProjectConvertCRS.h"
#include "studio/widgets/ConfirmBoxManager.h"
#include "studio/core/GlobalContext.h"
#include "studio/panels/PanelRows.h"
#include "studio/panels/PanelSupport.h"
#include "studio/widgets/PopupApplyCRS.h"
#include "studio/widgets/RenderFinder.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/commands/CommandManager.h"
#include "studio/files/FileSystem.h"
#include "studio/document/Project.h"

#include "Tulm/Carto/Tilemap.h"
#include "Tulm/Carto/TilemapSource.h"
#include "Tulm/Coord/CRS.h"
#include "Tulm/Core/Base64.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kCRSGlyph = Icons::CoordinateSystem;
constexpr const char* kCancelGlyph = Icons::Cancel;
constexpr const char* kApplyGlyph = Icons::Confirm;

const char* const kLocales[LocaleString::Count] = {"en_US", "ko_KR", "zh_CN", "zh_TW", "ja_JP",
                                                   "fr_FR", "de_DE", "it_IT", "pt_BR", "es_ES"};

// One origin component as a drag field; true when an edit of it finished.
bool originField(const char* key, double& value, const char* format, float speed) {
    // The null limits leave the value unbounded. The query below refers to the last submitted
    // item, so no other widget may come between the two calls.
    ImGui::DragScalar(TranslatedLabel(key), ImGuiDataType_Double, &value, speed, nullptr, nullptr, format);
    return ImGui::IsItemDeactivatedAfterEdit();
}

void renderIdentity(Project& project) {
    if (!TranslatedCollapsingHeader("Project", true)) {
        return;
    }
    // One buffer serves both number rows, so each row has to be drawn before the next value is
    // formatted.
    char text[32];
    RenderValueRow(TranslatedText("UUID"), Tulm::Base64::encode(project.uuid.bytes.data(), 16).c_str());
    std::snprintf(text, sizeof text, "%d", project.version);
    RenderValueRow(TranslatedText("Version"), text);
    RenderValueRow(TranslatedText("Path"), FileSystem::normalizeUTF8(project.filePath).c_str());
    std::snprintf(text, sizeof text, "%u", project.fileChecksum);
    RenderValueRow(TranslatedText("Checksum"), text);
}

// Shows one block, "Current", while nothing is pending, and two, "From" and "To", once a change is
// staged. The lower block edits the target fields in both cases, and the CRS in force is not
// written here.
void renderCRS(Project& project) {
    if (!TranslatedCollapsingHeader("Coordinate Reference System", true)) {
        return;
    }
    Widgets::GroupPanel::begin(ImVec2(8, 8));
    const ImVec4 inner(0, 0, 0, 0.2f);
    if (project.crsChangePending) {
        // The finder and the origin fields appear twice, so each block takes the address of its
        // own field as ID scope.
        ImGui::PushID(&project.crs);
        if (Widgets::SectionHeader(TranslatedText("From"), true, 0.0f)) {
            Widgets::GroupPanel::begin(ImVec2(8, 8));
            ImGui::BeginDisabled(true);
            const Coord::CRS* shown = nullptr;
            RenderCRSFinder(nullptr, project.crs, &shown, nullptr, "-", true);
            // The origin fields need a value they can write to; a copy keeps the read-only block
            // from touching the offset in force.
            double3 origin = project.crsOffset;
            RenderOriginFields(project.crs, origin);
            ImGui::EndDisabled();
            Widgets::GroupPanel::end(inner, 0, 0.0f);
        }
        ImGui::PopID();
    }
    ImGui::PushID(&project.targetCrs);
    if (Widgets::SectionHeader(TranslatedText(project.crsChangePending ? "To" : "Current"), true, 0.0f)) {
        Widgets::GroupPanel::begin(ImVec2(8, 8));
        const Coord::CRS* picked = nullptr;
        // Limits the finder to projected systems and rejects a null candidate before reading it.
        const CRSFilter projectedOnly = [](const Coord::CRS*, const Coord::CRS* candidate) {
            return candidate && candidate->projected;
        };
        // Picking the CRS that is already the target does not stage a change.
        if (RenderCRSFinder(nullptr, project.targetCrs, &picked, projectedOnly, "-", false) &&
            picked != project.targetCrs) {
            project.targetCrs = picked;
            project.crsChangePending = true;
        }
        // The target offset follows the drag in each frame, but the change becomes pending when an
        // edit is finished, so the second block and the buttons do not appear in the middle of a
        // drag.
        if (RenderOriginFields(project.targetCrs, project.targetCrsOffset)) {
            project.crsChangePending = true;
        }
        Widgets::GroupPanel::end(inner, 0, 0.0f);
    }
    ImGui::PopID();
    if (project.crsChangePending) {
        // Two buttons and the gap between them fill the row: 208 pixels with a spacing of 8 give
        // 100 each.
        const float width = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2.0f;
        char label[128];
        std::snprintf(label, sizeof label, "%s  %s###button.cancel", kCancelGlyph, TranslatedText("Cancel"));
        if (ImGui::Button(label, ImVec2(width, 0))) {
            // Both target fields go back to the values in force, so a later edit starts from them.
            project.targetCrs = project.crs;
            project.targetCrsOffset = project.crsOffset;
            project.crsChangePending = false;
        }
        ImGui::SameLine();
        std::snprintf(label, sizeof label, "%s  %s###button.apply", kApplyGlyph, TranslatedText("Apply"));
        if (ImGui::Button(label, ImVec2(width, 0))) {
            // The change stays pending while the box is open, so dismissing it leaves the staged
            // values and both buttons in place.
            OpenApplyCRS(&project);
        }
    }
    Widgets::GroupPanel::end(ImVec4(0, 0, 0, 0), 0, 0.0f);
}

// False when there is no base-map source: the panel ends here in this frame.
bool renderTilemap() {
    if (!TranslatedCollapsingHeader("Tilemap", false)) {
        // A closed section counts as success, so the sections below it are still drawn.
        return true;
    }
    // The default sources are set up the first time the section is open with an empty list, and
    // the current one is read after that.
    if (Tulm::TilemapSource::sources().empty()) {
        Tulm::TilemapSource::initializeDefaults();
    }
    Tulm::TilemapSource* current = Tulm::TilemapSource::current();
    if (!current) {
        RenderWarningBanner("Unable to initialize");
        return false;
    }
    if (ImGui::BeginCombo(TranslatedText("Source"), TranslatedText(current->label.c_str()))) {
        for (Tulm::TilemapSource& source : Tulm::TilemapSource::sources()) {
            // The address serves as ID, so the loop has to take the sources by reference; a copy
            // would also hand setCurrent() a pointer that dies with the iteration.
            ImGui::PushID(&source);
            if (ImGui::Selectable(TranslatedText(source.label.c_str()), &source == current)) {
                Tulm::TilemapSource::setCurrent(&source);
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Without a tilemap there is no opacity to edit, though the source can still be chosen.
    if (Tulm::Tilemap* tilemap = GlobalContext::Instance()->tilemap) {
        float opacity = tilemap->opacity();
        if (ImGui::DragFloat(TranslatedText("Opacity"), &opacity, 0.05f, 0.0f, 1.0f, "%.3f")) {
            tilemap->setOpacity(opacity);
        }
    }
    return true;
}

void renderLocales(Project& project) {
    if (!TranslatedCollapsingHeader("Locale", false)) {
        return;
    }
    LocaleConfig& config = project.localeConfig;
    bool changed = false;
    // A stored index outside the table is shown as locale 0 but is not corrected in the project
    // until the user picks a row.
    const int primary = config.primary >= 0 && config.primary < LocaleString::Count ? config.primary : 0;
    if (ImGui::BeginCombo(TranslatedText("Primary"), TranslatedText(kLocales[primary]))) {
        for (int i = 0; i < LocaleString::Count; ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(TranslatedText(kLocales[i]), i == primary)) {
                config.primary = i;
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    Widgets::GroupPanel::begin(ImVec2(4, 4));
    Widgets::FramedText(TranslatedText("Editable locale(s)"));
    if (ImGui::BeginTable("###table.editable.locale(s)", 3)) {
        for (int i = 0; i < LocaleString::Count; ++i) {
            ImGui::TableNextColumn();
            bool on = config.flags[static_cast<size_t>(i)] > 0;
            // The codes themselves label the boxes in every language.
            if (ImGui::Checkbox(kLocales[i], &on)) {
                config.flags[static_cast<size_t>(i)] = on ? 1 : 0;
                changed = true;
            }
        }
        ImGui::EndTable();
    }
    Widgets::GroupPanel::end(ImVec4(0, 0, 0, 0.5f), 0, 0.0f);
    if (changed) {
        // The project's settings are also copied to the shared current configuration, which
        // otherwise would not follow the edit.
        LocaleConfig::current() = config;
    }
}

} // namespace

bool RenderOriginFields(const Tulm::Coord::CRS* crs, double3& origin) {
    // No CRS counts as kind 0 and gets plain X and Y fields. A kind other than 0, 1 or 2 draws no
    // fields and returns false.
    const int kind = crs ? crs->kind : 0;
    // The y-up store: X (or longitude) is x, Y (or latitude) is -z, the altitude is y. Subtracting from 0 keeps a
    // zero from showing as "-0.0000".
    double x = origin.x;
    // A stored z of -5 shows as 5, and the same subtraction turns it back into -5 when the origin
    // is written.
    double y = 0.0 - origin.z;
    double altitude = origin.y;
    bool finished = false;
    if (kind == 0) {
        finished |= originField("X", x, "%.4f", 0.1f);
        finished |= originField("Y", y, "%.4f", 0.1f);
    } else if (kind == 1 || kind == 2) {
        finished |= originField("Longitude", x, "%.8f", 0.0001f);
        finished |= originField("Latitude", y, "%.8f", 0.0001f);
        // Kind 2 has no altitude row; its stored altitude passes through unchanged.
        if (kind == 1) {
            finished |= originField("Altitude", altitude, "%.8f", 0.0001f);
        }
    }
    // Written back in each frame, also during a drag, while the return value reports just a
    // finished edit.
    origin = double3(x, altitude, 0.0 - y);
    return finished;
}

void ApplyProjectCRS(Project* project, bool convert) {
    if (!project) {
        return;
    }
    // The command receives both the old and the new CRS and offset, so it does not depend on
    // reading them from the project later. redo() performs the change right after the push.
    PanelCommands()
        .push<CommandProjectConvertCRS>(project, project->crs, project->targetCrs, project->crsOffset,
                                        project->targetCrsOffset, convert)
        ->redo();
}

void OpenApplyCRS(Project* project) {
    ConfirmBoxManager::instance().open<PopupApplyCRS>(
        TranslatedText("Apply new CRS to current project.."), kCRSGlyph, [project](PopupApplyCRS* box, int result) {
            // The project may have been closed while the box was showing.
            if (result == 2 && project && GlobalContext::Instance()->project == project) {
                // The convert choice is read from the box at the moment of the answer; any result
                // other than 2 leaves the project alone.
                ApplyProjectCRS(project, box->convert);
            }
        });
}

void EditableProject::render(TypeBase* object, bool) {
    Identifiable* identifiable = AsIdentifiable(object);
    Project* project = identifiable ? identifiable->asProject() : nullptr;
    if (!project) {
        return;
    }
    last = project;
    PanelScope scope(project);
    renderIdentity(*project);
    renderCRS(*project);
    // When the base map has no source, the sync, locale and appendix sections are left out for
    // this frame.
    if (renderTilemap()) {
        // The emptiness test comes first, so a project without a sync target does not even get the
        // header.
        if (!project->syncProject.empty() && TranslatedCollapsingHeader("Sync", true)) {
            RenderValueRow(TranslatedText("Project"), project->syncProject.c_str());
            RenderValueRow(TranslatedText("Snapshot"), project->syncSnapshot.c_str());
        }
        renderLocales(*project);
        RenderAppendixPanels(project, false);
    }
}

} // namespace Tulm::Studio::IntegrationUI
