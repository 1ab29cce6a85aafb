/*
 * Lets the user choose what a GeoJSON export covers and turns that choice into lists of layers.
 * The box works in two modes: with a stage chosen, layerBits holds one tick per entry of that
 * stage's layers; with none, the ten hint ticks select layers across all stages. onRender edits
 * this state every frame and shows what the ticks leave out. The item lists are built only on
 * closing, when collect runs just before the callback.
 */
#include "studio/interchange/ConfirmBoxDelegatorExportGeoJSONOptions.h"

#include "studio/core/GlobalContext.h"
#include "studio/widgets/RenderFinder.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/Item.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"

#include "Tulm/Coord/CRS.h"
#include "Tulm/UI/Icons.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The position of a name is the value stored in the options, so reordering these lists changes
// what a stored number selects.
constexpr const char* IdentifierTypes[] = {"ID", "UUID", "Serial Number"};
constexpr const char* AnnotationPolygonTypes[] = {"Back Face", "Middle Face", "Front Face", "Box"};
// Indexed by a layer's hint, 0 to 9; the order must match the hints array of the options.
constexpr const char* HintNames[] = {"None",     "Ground", "Block", "Sector", "Object",
                                     "Facility", "POI",    "Route", "Misc",   "Furniture"};

void section(const char* key) {
    ImGui::Text(" %s", TranslatedText(key));
}

// Edits value as an index into names. A value outside the list shows an empty preview and marks no
// row, and it stays as it is until a row is clicked.
template <size_t N> void nameCombo(const char* id, const char* const (&names)[N], int32_t& value) {
    const char* preview = value >= 0 && value < int32_t(N) ? names[value] : "";
    if (ImGui::BeginCombo(id, preview)) {
        for (int32_t i = 0; i < int32_t(N); ++i) {
            ImGui::PushID(i);
            if (ImGui::Selectable(TranslatedText(names[i]), value == i)) {
                value = i;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

// The layer must not be null. Removed items do not count, so a layer with nothing but removed
// items is treated as empty.
bool holdsItems(const Layer* layer) {
    for (const Item* item : layer->items) {
        if (item && !item->isRemoved()) {
            return true;
        }
    }
    return false;
}

} // namespace

// A null project gives the same result as one without a CRS: no target and as-is switched on.
GeoJSONExportOptions GeoJSONExportOptions::defaultsFor(const Project* project) {
    GeoJSONExportOptions options;
    options.targetCRS = project ? project->crs : nullptr;
    options.asIs = options.targetCRS == nullptr;
    return options;
}

ConfirmBoxDelegatorExportGeoJSONOptions::ConfirmBoxDelegatorExportGeoJSONOptions(int32_t id, uint32_t flags,
                                                                                 Callback callback)
    : ConfirmBoxDelegatorBase(id, flags), callback(std::move(callback)),
      options(GeoJSONExportOptions::defaultsFor(GlobalContext::Instance()->project)) {}

const char* ConfirmBoxDelegatorExportGeoJSONOptions::title() {
    return TranslatedText("Export GeoJSON");
}

bool ConfirmBoxDelegatorExportGeoJSONOptions::IsExportable(int32_t layerType) {
    return layerType == LayerType::Shape || layerType == LayerType::Symbol || layerType == LayerType::Route ||
           layerType == LayerType::Labeling;
}

// Choosing the current stage again returns early, which keeps the ticks the user has set. A null
// stage leaves layerBits empty.
void ConfirmBoxDelegatorExportGeoJSONOptions::chooseStage(Stage* chosen) {
    if (chosen == stage) {
        return;
    }
    stage = chosen;
    layerBits.assign(stage ? stage->layers.size() : 0, true);
}

// The ticks are positions in the stage's layer list, so stage and layerBits have to be carried
// over together. The callback stays the one this box was made with, and a box of another type
// changes nothing.
void ConfirmBoxDelegatorExportGeoJSONOptions::keepStateOf(ConfirmBoxDelegatorBase& earlier) {
    if (auto* box = dynamic_cast<ConfirmBoxDelegatorExportGeoJSONOptions*>(&earlier)) {
        options = box->options;
        stage = box->stage;
        layerBits = box->layerBits;
    }
}

// With all stages chosen this is true even when no hint is ticked; only the one-stage mode looks
// at the ticks.
bool ConfirmBoxDelegatorExportGeoJSONOptions::isConfirmable() {
    if (!stage) {
        return true;
    }
    for (size_t i = 0; i < stage->layers.size() && i < layerBits.size(); ++i) {
        if (layerBits[i] && stage->layers[i] && IsExportable(stage->layers[i]->layerType)) {
            return true;
        }
    }
    return false;
}

std::vector<const Layer*> ConfirmBoxDelegatorExportGeoJSONOptions::leftOut(const Project* project) const {
    std::vector<const Layer*> out;
    // Shared by both modes, which differ only in how they decide that a layer is ticked. Removed
    // and empty layers are passed over because leaving them out loses nothing.
    const auto consider = [&out](const Layer* layer, bool ticked) {
        if (layer && !layer->isRemoved() && !ticked && IsExportable(layer->layerType) && holdsItems(layer)) {
            out.push_back(layer);
        }
    };
    if (stage) {
        for (size_t i = 0; i < stage->layers.size(); ++i) {
            // A layer beyond the end of layerBits, such as one added since the last frame, counts
            // as not ticked.
            consider(stage->layers[i], i < layerBits.size() && layerBits[i]);
        }
        return out;
    }
    for (const Stage* each : project ? project->stages : std::vector<Stage*>()) {
        if (!each || each->isRemoved()) {
            continue;
        }
        for (const Layer* layer : each->layers) {
            // The range test keeps the index inside the ten hints. A layer with a hint of 12 or -1
            // can never be ticked and is therefore reported; so is one with hint 0 under the
            // defaults, where that entry is false.
            consider(layer, layer && layer->hint >= 0 && layer->hint <= 9 && options.hints[size_t(layer->hint)]);
        }
    }
    return out;
}

std::string ConfirmBoxDelegatorExportGeoJSONOptions::leftOutWarning(const Project* project) const {
    const std::vector<const Layer*> layers = leftOut(project);
    if (layers.empty()) {
        return {};
    }
    std::string text = "Left out, not ticked: ";
    for (size_t k = 0; k < layers.size(); ++k) {
        const Stage* owner = layers[k]->stage;
        // Two layers of one stage read like "Hall / Walls, Hall / Doors".
        text += (k ? ", " : "") + std::string(owner ? owner->displayName() : "") + " / " + layers[k]->displayName();
    }
    return text;
}

void ConfirmBoxDelegatorExportGeoJSONOptions::onRender() {
    Project* project = GlobalContext::Instance()->project;
    if (!project) {
        return;
    }
    // The pointer is only compared with the project's list here, before anything below reads from
    // the stage.
    if (stage && std::find(project->stages.begin(), project->stages.end(), stage) == project->stages.end()) {
        chooseStage(nullptr); // the stage is gone
    }
    // A tiny negative width makes the widgets reach the right edge of the window; it holds until
    // the matching pop at the end.
    ImGui::PushItemWidth(-FLT_MIN);
    section("Stage");
    if (ImGui::BeginCombo("###combo.stage", stage ? stage->displayName() : TranslatedText("All"))) {
        ImGui::PushID("stage.all");
        if (ImGui::Selectable(TranslatedText("All"), stage == nullptr)) {
            chooseStage(nullptr);
        }
        ImGui::PopID();
        for (Stage* each : project->stages) {
            if (!each || each->isRemoved()) {
                continue;
            }
            // The id keeps rows apart when two stages share a display name.
            ImGui::PushID(each->id);
            if (ImGui::Selectable(each->displayName(), each == stage)) {
                chooseStage(each);
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (stage) {
        section("Layers");
        // Layers added while the box is open start unticked, unlike those present when the stage
        // was chosen.
        layerBits.resize(stage->layers.size(), false);
        // Runs backwards so that the last layer is listed first; testing before the decrement lets
        // the unsigned index stop after 0.
        for (size_t i = stage->layers.size(); i-- > 0;) {
            Layer* layer = stage->layers[i];
            if (!layer || !IsExportable(layer->layerType)) {
                layerBits[i] = false;
                continue;
            }
            ImGui::PushID(layer->id);
            // A vector of bool has no addressable elements, so the checkbox works on a copy that
            // is written back when it changes.
            bool bit = layerBits[i];
            char label[256];
            std::snprintf(label, sizeof label, "%s   %s", "", layer->displayName());
            if (ImGui::Checkbox(label, &bit)) {
                layerBits[i] = bit;
            }
            ImGui::PopID();
        }
    } else {
        section("Prefix");
        char prefix[256];
        // The field shows at most 255 bytes of the prefix, and the stored text is replaced only
        // when the user edits it.
        std::snprintf(prefix, sizeof prefix, "%s", options.prefix.c_str());
        if (ImGui::InputText("###input.prefix", prefix, sizeof prefix)) {
            options.prefix = prefix;
        }
        section("Layer Hint");
        for (int i = 0; i < 10; ++i) {
            ImGui::PushID(i);
            ImGui::Checkbox(HintNames[i], &options.hints[size_t(i)]);
            ImGui::PopID();
        }
    }
    section("Identifier Type");
    nameCombo("###combo.id", IdentifierTypes, options.identifierType);
    section("Annotation Polygon Type");
    nameCombo("###combo.annotation.polygon.type", AnnotationPolygonTypes, options.annotationPolygonType);
    // Computed after the checkboxes so that the warning already reflects a click made in this
    // frame.
    if (const std::string warning = leftOutWarning(project); !warning.empty()) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(ImVec4(1.0f, 0.75f, 0.25f, 1.0f), "%s %s", Icons::Warning, warning.c_str());
        ImGui::PopTextWrapPos();
    }
    if (project->crs) {
        section("Coordinate Reference System");
        ImGui::Checkbox(TranslatedLabel("Export as-is"), &options.asIs);
        ImGui::SameLine();
        ImGui::TextDisabled("%s", Icons::Help);
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s", TranslatedText("Export the position of exporting coordinates as-is.\nNo \"crs\" "
                                                   "will be made in exported GeoJSON."));
        }
        if (!options.asIs) {
            const Tulm::Coord::CRS* chosen = nullptr;
            // The target is replaced only when the finder reports a choice and has filled it in;
            // otherwise the earlier CRS stays.
            if (RenderCRSFinder(nullptr, options.targetCRS, &chosen, CRSFilter(), "-", false) && chosen) {
                options.targetCRS = chosen;
            }
        }
    }
    ImGui::PopItemWidth();
}

// Starts from empty lists, so it can be called again after the choice changes. One stage gives
// exactly one list, possibly empty.
void ConfirmBoxDelegatorExportGeoJSONOptions::collect() {
    options.itemLists.clear();
    Project* project = GlobalContext::Instance()->project;
    if (stage) {
        options.all = false;
        std::vector<Identifiable*> list;
        for (size_t i = 0; i < stage->layers.size() && i < layerBits.size(); ++i) {
            if (layerBits[i] && stage->layers[i] && IsExportable(stage->layers[i]->layerType)) {
                list.push_back(stage->layers[i]);
            }
        }
        options.itemLists.push_back(std::move(list));
        return;
    }
    options.all = true;
    if (!project) {
        return;
    }
    for (Stage* each : project->stages) {
        if (!each || each->isRemoved()) {
            continue;
        }
        std::vector<Identifiable*> list;
        for (Layer* layer : each->layers) {
            if (layer && layer->hint >= 0 && layer->hint <= 9 && options.hints[size_t(layer->hint)]) {
                list.push_back(layer);
            }
        }
        // The list is added even when no layer matched, so there is one list for each stage that
        // is not removed, in project order.
        options.itemLists.push_back(std::move(list));
    }
}

// The callback runs for whatever result closed the box, so it has to check the result itself
// before exporting.
void ConfirmBoxDelegatorExportGeoJSONOptions::onClose(int result) {
    collect();
    if (callback) {
        callback(this, result);
    }
}

} // namespace Tulm::Studio::IntegrationUI
