/*
 * Draws the inspectors for one point cloud and for several. The single panel edits the cloud in
 * place and uses one shared function for the display settings of its two views, each with its own
 * pending bit. The multiple panel first calls sync(), which refills the cloud list when the
 * project or the selection hash changes, and then sends its two settings through applyConvention()
 * and applyCentralize().
 */
#include "studio/panels/EditablePointCloudItem.h"

#include "studio/panels/PanelRows.h"
#include "studio/panels/PanelSupport.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/Asset.h"
#include "studio/document/PointCloudItem.h"
#include "studio/document/Project.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

namespace {

bool qualityCombo(int32_t& quality) {
    static const char* const names[] = {"Low", "Medium", "High", "Ultra High"};
    // A quality outside 0 to 3 shows an empty preview instead of reading past the names, and is
    // kept until a row is picked.
    const char* preview = quality >= 0 && quality < 4 ? TranslatedText(names[quality]) : "";
    bool picked = false;
    if (ImGui::BeginCombo(TranslatedLabel("Quality"), preview)) {
        for (int i = 0; i < 4; ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(TranslatedText(names[i]), i == quality)) {
                quality = i;
                picked = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return picked;
}

} // namespace

// Draws the rows straight onto the record and gathers in one flag whether any of them changed. The
// item may be null: the record is still edited and the result returned, but nothing is marked.
bool RenderPointCloudPreference(PointCloudItem* item, PointCloudPreference& p, int bit) {
    bool changed = false;
    // The |= form evaluates its right side each time, so every row is drawn; a short-circuiting ||
    // would hide the rows after the first change.
    changed |= ImGui::DragFloat(TranslatedLabel("PointSize"), &p.pointSize, 0.01f, 0.1f, 4.0f, "%.3f");
    changed |= ImGui::DragFloat(TranslatedLabel("Opacity"), &p.opacity, 0.01f, 0.0f, 1.0f, "%.3f");
    changed |= ImGui::Checkbox(TranslatedLabel("OverrideClipRangeY"), &p.useOverrideClipRangeY);
    // The range row shows only while its switch is on; switching it off keeps the stored range for
    // the next time. The colormap range below works the same way.
    if (p.useOverrideClipRangeY) {
        changed |= DragFloatRangeRow("ClipRangeY", p.clipRangeY, 0.5f, -300.0f, 300.0f, "%.3f");
    }
    changed |= qualityCombo(p.quality);
    // The colour editor works on a plain array, so the four components are copied out and written
    // back only after an edit.
    float color[4] = {p.color.x, p.color.y, p.color.z, p.color.w};
    if (ColorEditFieldRGBA(TranslatedLabel("Color"), color)) {
        p.color = float4(color[0], color[1], color[2], color[3]);
        changed = true;
    }
    changed |= ImGui::Checkbox(TranslatedLabel("OverrideColor"), &p.useOverrideColor);
    changed |= ImGui::Checkbox(TranslatedLabel("RoundedPoint"), &p.useRoundedPoint);
    changed |= ImGui::Checkbox(TranslatedLabel("Colormap"), &p.useColormap);
    if (p.useColormap) {
        changed |= DragFloatRangeRow("ColormapRange", p.colormapRange, 0.5f, -300.0f, 300.0f, "%.3f");
    }
    changed |= ImGui::Checkbox(TranslatedLabel("DepthTest"), &p.useDepthTest);
    changed |= ImGui::Checkbox(TranslatedLabel("DivisionBoundingBox"), &p.showDivisionBoundingBox);
    if (changed && item) {
        // The argument is a bit position and not a mask: 4 sets 0x10 and 5 sets 0x20.
        item->pendingFlags |= 1u << bit;
        item->touch();
    }
    return changed;
}

void EditablePointCloudItem::render(TypeBase* object, bool) {
    Identifiable* identifiable = AsIdentifiable(object);
    // A null object and one of another type both end up as a null cloud and draw nothing.
    PointCloudItem* cloud = identifiable ? identifiable->asPointCloudItem() : nullptr;
    if (!cloud) {
        return;
    }
    last = cloud;
    PanelScope scope(cloud);
    if (TranslatedCollapsingHeader("PointCloudItem", true)) {
        RenderAssetSection(cloud, Asset::PointCloud);
    }
    if (TranslatedCollapsingHeader("Coordinate System", true)) {
        if (RenderAxisConventionCombo(TranslatedText("Origin"), &cloud->coordinate, nullptr)) {
            cloud->pendingFlags |= PointCloudItem::CoordinateChanged;
        }
        if (ImGui::Checkbox(TranslatedText("Centeralize"), &cloud->centralize)) {
            cloud->pendingFlags |= PointCloudItem::CentralizeChanged;
        }
    }
    if (TranslatedCollapsingHeader("Preference (main)", true)) {
        // The two preference sections have the same row labels, so without separate ID scopes
        // their ImGui widgets would clash.
        ImGui::PushID("main");
        RenderPointCloudPreference(cloud, cloud->mainPreference, 4);
        ImGui::PopID();
    }
    if (TranslatedCollapsingHeader("Preference (blueprint)", true)) {
        ImGui::PushID("blueprint");
        RenderPointCloudPreference(cloud, cloud->blueprintPreference, 5);
        ImGui::PopID();
    }
    const bool transformOpen = TranslatedCollapsingHeader("Transform", false);
    // Reported on every frame this panel draws, open or closed, so that closing the section is
    // passed on as well.
    PointCloudItem::setTransformSectionOpen(transformOpen);
    if (transformOpen) {
        RenderItemTransformRows(cloud);
    }
    RenderAppendixPanels(cloud, false);
}

void EditablePointCloudItemMultiple::sync(Project* current) {
    const uint32_t hash = current ? current->selection().hash() : 0;
    // A null project skips this return, so the list and the two settings are cleared even when no
    // project was stored before.
    if (current && current == project && hash == selectionHash) {
        return;
    }
    project = current;
    selectionHash = hash;
    clouds.clear();
    // -1 selects the "*" row: the clouds may use different conventions, so none of them is shown
    // as the common one.
    convention = -1;
    centralize = false;
    if (!current) {
        return;
    }
    for (Identifiable* object : current->selection().list()) {
        if (PointCloudItem* cloud = object ? object->asPointCloudItem() : nullptr) {
            clouds.push_back(cloud);
        }
    }
}

void EditablePointCloudItemMultiple::applyConvention(int32_t index) {
    convention = index;
    if (index < 0) {
        return;
    }
    for (PointCloudItem* cloud : clouds) {
        // The value is written without comparing, so even a cloud that already has this convention
        // is marked and touched.
        cloud->coordinate = index;
        cloud->pendingFlags |= PointCloudItem::CoordinateChanged;
        cloud->touch();
    }
}

// Spreads the switch over the whole list. The widget starts cleared after a selection change,
// whatever the clouds hold, so the first tick turns centring on for all of them.
void EditablePointCloudItemMultiple::applyCentralize(bool value) {
    centralize = value;
    for (PointCloudItem* cloud : clouds) {
        cloud->centralize = value;
        cloud->pendingFlags |= PointCloudItem::CentralizeChanged;
        cloud->touch();
    }
}

void EditablePointCloudItemMultiple::render(TypeBase* object, bool flag) {
    Identifiable* identifiable = AsIdentifiable(object);
    sync(identifiable ? identifiable->asProject() : nullptr);
    if (!project) {
        return;
    }
    char header[96];
    // The ID comes from the text after ###, so a new count does not make it a different header to
    // ImGui.
    std::snprintf(header, sizeof header, "%s (%d)###PointCloudItem.multiple", "PointCloudItem",
                  static_cast<int>(clouds.size()));
    ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_Leaf);
    // A fixed id, so that the section keeps its open state when the language changes.
    if (TranslatedCollapsingHeader("Coordinate System", true)) {
        ImGui::PushID("pointcloud.coordinate.system");
        // The widgets edit local copies; the members change in the apply methods, together with
        // the clouds.
        int32_t index = convention;
        if (RenderAxisConventionCombo(TranslatedText("Origin"), &index, "*")) {
            applyConvention(index);
        }
        bool value = centralize;
        if (ImGui::Checkbox(TranslatedText("Centralize"), &value)) {
            applyCentralize(value);
        }
        ImGui::PopID();
    }
    if (!clouds.empty()) {
        RenderAppendixMultiplePanels(clouds.front(), project, flag);
    }
}

} // namespace Tulm::Studio::IntegrationUI
