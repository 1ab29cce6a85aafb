/*
 * Draws the settings panels of the tools and connects them to the inspector. InstallToolPanels
 * stores two hooks; the inspector calls them with the tool mode, and the switch there picks the
 * panel and hands it the current project's stage or the shared templates. The panels keep no state
 * of their own: they read the settings afresh in each frame and write changes straight back to
 * global flags, the stage, the templates or the project. Small helpers supply the string field,
 * the layer combo and the click hints that several panels share.
 */
#include "studio/panels/ToolPanels.h"

#include "studio/editing/AnnotationAction.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/MeasureHelperSettings.h"
#include "studio/panels/PanelRows.h"
#include "studio/panels/PropertyPanelDispatch.h"
#include "studio/widgets/TransformParts.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/AnnotationItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/plan/ShapeTemplates.h"

#include "Tulm/UI/Icons.h"

#include <imgui.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* AnnotationIcon = Icons::Annotation;
constexpr const char* DeleteIcon = Icons::Delete;
// A template's pending-update bits.
constexpr uint32_t ClassIdChanged = 0x10;
constexpr uint32_t ColorChanged = 0x80;

// The false turns key repeat off, so holding Tab counts as one press instead of flipping a setting
// again and again.
bool tabPressed() {
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), false);
}

// A text field over a std::string, grown as the user types.
bool inputString(const char* label, std::string& value) {
    // The lambda captures nothing, since ImGui takes a plain function pointer; the string reaches
    // it through UserData.
    auto grow = [](ImGuiInputTextCallbackData* data) {
        if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
            auto* text = static_cast<std::string*>(data->UserData);
            text->resize(size_t(data->BufTextLen));
            // resize() may move the string's storage, so ImGui must be given the new address
            // before it goes on writing.
            data->Buf = text->data();
        }
        return 0;
    };
    // The buffer size counts the terminating zero, hence capacity plus one. Text that needs more
    // triggers the resize callback.
    return ImGui::InputText(label, value.data(), value.capacity() + 1, ImGuiInputTextFlags_CallbackResize, grow,
                            &value);
}

// "*" (none) and then the stage's layers that take geometry, in layer order.
std::vector<Layer*> linkableChoices(const Stage& stage) {
    // The leading null is the "*" entry, so the list is never empty and a stage without fitting
    // layers still offers "none".
    std::vector<Layer*> choices{nullptr};
    for (Layer* layer : stage.layers) {
        if (Layer::Accepts(layer, ItemType::Geometry)) {
            choices.push_back(layer);
        }
    }
    return choices;
}

// A combo over the linkable choices; true with `chosen` set when the user picked one.
bool linkableCombo(const char* key, const Stage& stage, Layer* current, Layer*& chosen) {
    const std::vector<Layer*> choices = linkableChoices(stage);
    bool picked = false;
    if (ImGui::BeginCombo(TranslatedLabel(key), current ? current->name.c_str() : "*")) {
        for (size_t i = 0; i < choices.size(); ++i) {
            // Layers may share a name, so the index keeps the entries' IDs apart.
            ImGui::PushID(int(i));
            // With no current layer, null equals the first choice and "*" is the highlighted
            // entry.
            if (ImGui::Selectable(choices[i] ? choices[i]->name.c_str() : "*", choices[i] == current)) {
                chosen = choices[i];
                picked = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Null is a valid pick, so the caller must go by this result and not by `chosen`, which stays
    // untouched when nothing was picked.
    return picked;
}

// What the clicks of drawing tool `tool` (1 to 5) do, as a wrapped line under the panel's header.
void renderClickHint(int32_t tool) {
    static constexpr const char* kHints[] = {
        "Each click adds a corner. Click the first corner again, or press Return, to close the shape; Escape "
        "cancels.",
        "Three clicks: the first two set one side of the rectangle, the third sets its other side and draws it; "
        "Escape cancels.",
        "Three clicks: the first two set one side of the box the ellipse fills, the third sets its other side and "
        "draws it; Escape cancels.",
        "Three clicks: the first two set one side of the area, the third sets its other side and stamps the "
        "template over it; Escape cancels.",
        "Each click adds a node joined to the one before. Press Return to finish the graph; Escape cancels.",
    };
    // Guards the index below: tool 1 reads kHints[0] and tool 5 reads kHints[4], so a new drawing
    // tool needs both a hint and a wider range.
    if (tool < 1 || tool > 5) {
        return;
    }
    // Position 0 wraps at the right edge of the window's content, so the hint follows the panel's
    // width.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextDisabled("%s", TranslatedText(kHints[tool - 1]));
    ImGui::PopTextWrapPos();
}

void setShapeAsLines(bool on) {
    GlobalContext* global = GlobalContext::Instance();
    on ? global->SetFlag("shape.as.lines") : global->ClearFlag("shape.as.lines");
}

} // namespace

void InstallToolPanels() {
    InspectorToolPanels& panels = InspectorToolPanels::instance();
    panels.measurePreferences = [] { RenderMeasureHelperPreferences(MeasureHelperSettings::instance()); };
    // Project and stage are looked up on each call and not captured, so the hook keeps working
    // after another project becomes current.
    panels.toolPanel = [](int32_t tool) {
        Project* project = GlobalContext::Instance()->project;
        Stage* stage = project ? project->selection().currentStage() : nullptr;
        switch (tool) {
        case 1:
        case 2:
        case 3: RenderDrawShapePanel(tool); break;
        case 4: RenderStampShapePanel(ShapeTemplates::instance()); break;
        case 5: RenderDrawGraphPanel(stage); break;
        case 7: RenderStampPOIPanel(stage); break;
        case 8:
            // The labeling panel takes a reference and so needs this check; the stage panels
            // accept null and test it themselves.
            if (project) {
                RenderLabelingPanel(*project);
            }
            break;
        default: break;
        }
    };
}

void RenderMeasureHelperPreferences(MeasureHelperSettings& settings) {
    // A mode other than 1 or 2 shows an empty preview and stays as it is until the user picks an
    // entry.
    const char* preview = settings.displayMode == 1 ? "2D" : settings.displayMode == 2 ? "3D" : "";
    if (ImGui::BeginCombo(TranslatedLabel("config.display-mode"), preview)) {
        if (ImGui::Selectable("2D", settings.displayMode == 1)) {
            settings.displayMode = 1;
        }
        if (ImGui::Selectable("3D", settings.displayMode == 2)) {
            settings.displayMode = 2;
        }
        ImGui::EndCombo();
    }
    ImGui::DragFloat(TranslatedLabel("config.font-size"), &settings.fontSize, 1.0f, 8.0f, 12.0f, "%.1f");
    // The formats are checked where they are used: an unsafe one draws the default.
    inputString(TranslatedLabel("config.format-2d"), settings.format2D);
    inputString(TranslatedLabel("config.format-3d"), settings.format3D);
}

void RenderDrawShapePanel(int32_t tool) {
    // A collapsed header ends the panel here, so Tab has no effect on the flag while the header is
    // closed.
    if (!TranslatedCollapsingHeader("Mode - Draw Shape", true)) {
        return;
    }
    renderClickHint(tool);
    GlobalContext* global = GlobalContext::Instance();
    bool asLines = global->GetFlag("shape.as.lines", false);
    if (ImGui::Checkbox(TranslatedLabel("Shape As Lines"), &asLines)) {
        setShapeAsLines(asLines);
    }
    if (tabPressed()) {
        // Reads the flag again instead of using asLines, so Tab flips the stored state even if the
        // checkbox has just changed it.
        setShapeAsLines(!global->GetFlag("shape.as.lines", false));
    }
}

void RenderStampShapePanel(ShapeTemplates& templates) {
    if (!TranslatedCollapsingHeader("Mode - Stamp Shape", true)) {
        return;
    }
    renderClickHint(4);
    // A refusal message stays on display for as long as the templates hold one.
    if (!templates.refusal.empty()) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(ImVec4(1.0f, 0.75f, 0.25f, 1.0f), "%s %s", Icons::Warning, templates.refusal.c_str());
        ImGui::PopTextWrapPos();
    }
    const ShapeTemplate* current = templates.current();
    if (ImGui::BeginCombo(TranslatedText("Template"), current ? current->name.c_str() : "-")) {
        for (size_t i = 0; i < templates.list().size(); ++i) {
            // Template names may repeat, so the index makes the ID.
            ImGui::PushID(int(i));
            if (ImGui::Selectable(templates.list()[i].name.c_str(), int32_t(i) == templates.currentIndex())) {
                templates.select(int64_t(i));
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    Tulm::Impl::FeatureFillOptions<double>& options = templates.fillOptions;
    const double scaleMin = 0.1, scaleMax = 2.0, spaceMin = 0.0, spaceMax = 16.0;
    // One control drives both axes: dragging to 0.5 writes scaling[0], and the line below copies
    // 0.5 to scaling[1]. AlwaysClamp keeps typed values within 0.1 and 2.0 too.
    if (ImGui::DragScalar(TranslatedText("Scaling"), ImGuiDataType_Double, &options.scaling[0], 0.01f, &scaleMin,
                          &scaleMax, "%.3f", ImGuiSliderFlags_AlwaysClamp)) {
        options.scaling[1] = options.scaling[0];
    }
    // Two components edited in place. The lower limit of 0 rules out negative margins, and the
    // same limits serve the padding below.
    ImGui::DragScalarN(TranslatedText("Margin"), ImGuiDataType_Double, options.margin, 2, 0.01f, &spaceMin,
                       &spaceMax, "%.3f", ImGuiSliderFlags_AlwaysClamp);
    ImGui::DragScalarN(TranslatedText("Padding"), ImGuiDataType_Double, options.gap, 2, 0.01f, &spaceMin,
                       &spaceMax, "%.3f", ImGuiSliderFlags_AlwaysClamp);
    if (tabPressed()) {
        // The combo above has already been drawn, so its preview shows the new template from the
        // next frame on.
        templates.next();
    }
}

void RenderStampPOIPanel(Stage* stage) {
    // The header is tested first so that it is drawn even when there is no stage.
    if (!TranslatedCollapsingHeader("Mode - Stamp POI", true) || !stage) {
        return;
    }
    Layer* chosen = nullptr;
    if (linkableCombo("POI Linkable Layer", *stage, stage->defaultPOILayer, chosen)) {
        // Choosing "*" passes null, which leaves the stage without a default layer for this tool.
        stage->setDefaultPOILayer(chosen);
    }
}

void RenderDrawGraphPanel(Stage* stage) {
    if (!TranslatedCollapsingHeader("Mode - Draw Graph", true)) {
        return;
    }
    // Drawn before the stage check, so the hint appears even without a stage.
    renderClickHint(5);
    if (!stage) {
        return;
    }
    Layer* chosen = nullptr;
    if (linkableCombo("Graph Linkable Layer", *stage, stage->defaultGraphNodeLayer, chosen)) {
        stage->setDefaultGraphNodeLayer(chosen);
    }
}

void RenderLabelingPanel(Project& project) {
    if (!TranslatedCollapsingHeader("Mode - Labeling Mode", true)) {
        return;
    }
    char header[128];
    // ImGui builds the ID from the part after "###" alone, so the header stays open or closed when
    // the count goes from 3 to 4 or the language changes.
    std::snprintf(header, sizeof(header), "%s (%llu)###Templates", TranslatedText("Templates"),
                  static_cast<unsigned long long>(project.annotationPrototypes.size()));
    if (ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen)) {
        if (project.annotationPrototypes.empty()) {
            ImGui::TextDisabled("%s", TranslatedText("No entry exists"));
        } else {
            // No horizontal spacing, so the icon and the name of a row sit close together; the
            // vertical spacing stays as the style has it.
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
            // A copy: a click may change which template is current, never the list.
            const std::vector<AnnotationItem*> list = project.annotationPrototypes;
            for (AnnotationItem* item : list) {
                RenderLabelingTemplateRow(project, *item);
            }
            ImGui::PopStyleVar();
        }
    }
    // Asked after the rows are drawn, so a click on a row already decides which editor appears in
    // this frame.
    AnnotationItem* current = AnnotationAction::CurrentTemplate(project);
    if (!current) {
        return;
    }
    std::snprintf(header, sizeof(header), "%s - %s###CurrentTemplate", TranslatedText("Current Template"),
                  current->name.c_str());
    if (ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen)) {
        RenderLabelingTemplateEditor(project, *current);
    }
}

void RenderLabelingTemplateRow(Project& project, AnnotationItem& templateItem) {
    // Each row's selectable has the same "##" label, so the template's address keeps their IDs
    // apart.
    ImGui::PushID(&templateItem);
    // Taken before the click is handled: it decides between selecting and deselecting, and the
    // row's colours follow in the next frame.
    const bool isCurrent = AnnotationAction::CurrentTemplate(project) == &templateItem;
    // An unlabelled selectable fills the row and takes the click; the icon and name are then drawn
    // over it with SameLine.
    if (ImGui::Selectable("##", isCurrent, ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                          ImVec2(0.0f, ImGui::GetFrameHeight()))) {
        if (isCurrent) {
            // A click on the current template deselects it; -1 means none.
            project.currentPrototype = -1;
        } else {
            const auto& list = project.annotationPrototypes;
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i] == &templateItem) {
                    // The project stores a position and not a pointer: clicking the third template
                    // stores 2.
                    project.currentPrototype = int32_t(i);
                }
            }
        }
    }
    const ImVec4 color = ImGui::GetStyleColorVec4(isCurrent ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    ImGui::SameLine();
    ImGui::TextColored(color, "%s", AnnotationIcon);
    ImGui::SameLine();
    ImGui::TextColored(color, "%s", templateItem.name.c_str());
    ImGui::PopID();
}

void RenderLabelingTemplateEditor(Project& project, AnnotationItem& templateItem) {
    if (inputString(TranslatedLabel("ClassID"), templateItem.classId)) {
        // The bit is added with |=, so other updates still pending on the template are kept.
        templateItem.pendingFlags |= ClassIdChanged;
    }
    TransformParts parts;
    TransformParts::fromMatrix(parts, templateItem.getTransform());
    // Elevation is the second component of the translation; the other two pass through unchanged.
    ImGui::DragScalar(TranslatedLabel("Elevation"), ImGuiDataType_Double, &parts.translation[1], 0.01f, nullptr,
                      nullptr, "%.3f");
    // These queries concern the last widget drawn, so they must run before the Size field and be
    // repeated after it.
    bool touched = ImGui::IsItemActivated() || ImGui::IsItemEdited() || ImGui::IsItemDeactivatedAfterEdit();
    ImGui::DragScalarN(TranslatedLabel("Size"), ImGuiDataType_Double, parts.scale, 3, 0.01f, nullptr, nullptr,
                       "%.3f");
    touched = touched || ImGui::IsItemActivated() || ImGui::IsItemEdited() || ImGui::IsItemDeactivatedAfterEdit();
    // Writes only when a field was used, so merely showing the panel never replaces the matrix
    // with one rebuilt from its parts.
    if (touched) {
        templateItem.setTransform(TransformParts::toMatrix(parts));
    }
    if (ColorEditFieldRGBA("Color", &templateItem.color.x)) {
        templateItem.pendingFlags |= ColorChanged;
    }
    const std::string remove = std::string(DeleteIcon) + "  " + TranslatedText("Remove Template");
    if (ImGui::Button(remove.c_str(), ImVec2(-1.0f, 0.0f))) {
        // Kept last: neither this function nor RenderLabelingPanel uses templateItem after the
        // removal.
        AnnotationAction::RemoveTemplate(project, &templateItem);
    }
}

} // namespace Tulm::Studio::IntegrationUI
