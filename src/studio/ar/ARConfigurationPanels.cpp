/*
 * Draws the property panels of four AR configuration classes with ImGui. The indicator and POI
 * configurations show a schema-driven document through one shared helper, while the path finder
 * and the POI style have rows written by hand. Widgets edit the object's fields directly and
 * report whether they changed something; the path-finder panel gathers those reports and turns
 * them into a pending bit, whereas its layer list sets that bit from its own callbacks. The POI
 * style panel sets its asset references first and then draws the atlas that results.
 */
#include "studio/ar/ARConfigurationPanels.h"

#include "studio/ar/ARReferences.h"
#include "studio/ar/ARWidgets.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/ListEditor.h"
#include "studio/ar/POIConfigAR.h"
#include "studio/ar/POIStyleAR.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/document/Asset.h"
#include "studio/document/Project.h"
#include "studio/panels/PanelRows.h"
#include "studio/panels/PanelSupport.h"
#include "studio/schema/DocumentHolder.h"
#include "studio/widgets/RenderFinder.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Carto/POIAtlas.h"
#include "Tulm/Text/Font.h"
#include "Tulm/UI/Widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <iterator>

namespace Tulm::Studio::IntegrationUI {

namespace {

// One checkbox row as data. The member pointer lets a single function draw a row for whichever
// bool of RoutePathConfig it names; `label` and `help` are looked up as translation texts when
// drawn.
struct HelpedCheckbox {
    const char* label;
    bool Tulm::Route::RoutePathConfig::*field;
    const char* help;
};

// The result is taken from the checkbox before the help mark is drawn, so hovering over the mark
// never counts as an edit.
bool helpedCheckbox(Tulm::Route::RoutePathConfig& config, const HelpedCheckbox& row) {
    const bool changed = ImGui::Checkbox(TranslatedText(row.label), &(config.*row.field));
    ImGui::SameLine();
    RenderHelpMarker(TranslatedText(row.help));
    return changed;
}

// The value moves by 1.0 per pixel dragged. Equal limits of 0 tell ImGui to apply no bounds.
bool helpedDrag(const char* label, float& value, const char* help) {
    const bool changed = ImGui::DragFloat(TranslatedText(label), &value, 1.0f, 0.0f, 0.0f, "%.3f");
    ImGui::SameLine();
    RenderHelpMarker(TranslatedText(help));
    return changed;
}

// A configuration's identity under its class's header, then its schema-driven document under "Properties".
void renderDocumentPanel(const char* className, Identifiable* object, DocumentHolder* document, bool flag) {
    // The scope has to live until the function returns, because the appendix panels at the end are
    // drawn under it as well.
    PanelScope scope(object);
    RenderIdentitySection(className, object);
    // The header comes first in the test, so it is drawn even when the object has no document;
    // only the rows are left out then.
    if (TranslatedCollapsingHeader("Properties", true) && document) {
        document->render();
    }
    RenderAppendixPanels(object, flag);
}

// Draws the styles of the atlas in three columns, each as its icon followed by name and code. A
// null atlas still gets its header, with a count of 0, and no table.
void renderAtlasPreview(const Tulm::Carto::POIAtlas* atlas) {
    const int count = atlas ? int(atlas->styles().size()) : 0;
    char header[160];
    // ImGui takes the widget's id from the part after "###" alone, so the header stays open or
    // closed when the count goes from "(12)" to "(13)" or the language changes.
    std::snprintf(header, sizeof header, "%s (%d)###atlas.preview", TranslatedText("Atlas"), count);
    if (!ImGui::CollapsingHeader(header, ImGuiTreeNodeFlags_DefaultOpen) || !atlas) {
        return;
    }
    // The padding must be pushed before BeginTable, which reads it for the whole table. The
    // matching pop stands outside the `if`, as it is due even when the table is not drawn.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 8));
    if (ImGui::BeginTable("table.atlas.preview", 3)) {
        const Tulm::Font* font = atlas->font();
        for (int32_t code : atlas->styles()) {
            ImGui::TableNextColumn();
            const float left = ImGui::GetCursorPosX();
            ImGui::SetCursorPosX(left + 8.0f);
            const Tulm::Font::Glyph* glyph = font ? font->findGlyph(uint32_t(code)) : nullptr;
            if (glyph && !glyph->isMesh() && font->getTexture()) {
                // The atlas pages are stored bottom row first.
                const auto& q = glyph->quad;
                // Both v coordinates are mirrored to turn the icon upright: a glyph whose v0 is
                // 0.25 is sampled from 0.75.
                ImGui::Image(font->getTexture(), ImVec2(32, 32), ImVec2(q.u0, 1.0f - q.v0), ImVec2(q.u1, 1.0f - q.v1));
            } else {
                // A glyph that is missing, is a mesh or has no texture leaves an empty box of the
                // icon's size, so that the labels stay aligned.
                ImGui::Dummy(ImVec2(32, 32));
            }
            ImGui::SameLine(left + 48.0f);
            const char* name = atlas->iconName(code);
            char text[160];
            // A null name must not reach "%s", so an icon without a name shows just its code in
            // brackets.
            std::snprintf(text, sizeof text, "%s (%d)", name ? name : "", code);
            Tulm::Widgets::FramedText(text, ImVec2(0.0f, 32.0f));
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

} // namespace

bool RenderPathFinderConfigData(PathFinderConfigAR& object) {
    using Config = Tulm::Route::RoutePathConfig;
    Config& config = object.config;
    bool changed = false;
    // The results are joined with `|=` rather than `||`, because a short circuit would skip
    // drawing the rows that follow an edited one for that frame.
    changed |= helpedCheckbox(config, {"Search Around Start", &Config::searchAroundStart,
                                       "Pathfinding by considering multiple edges around the starting point as "
                                       "candidates.\nOtherwise, Pathfinding by selecting only the nearest edge or "
                                       "vertex."});
    changed |= helpedCheckbox(config, {"Search Around End", &Config::searchAroundEnd,
                                       "Pathfinding by considering multiple edges around the ending point as "
                                       "candidates.\nOtherwise, Pathfinding by selecting only the nearest edge or "
                                       "vertex."});
    changed |= helpedCheckbox(config, {"Use Cardinal Direction Search", &Config::use4DirectionSearch,
                                       "The direction of the search for candidate edges is limited to the four "
                                       "cardinal directions\ni.e) north, south, east, west.\nOnly works when one of "
                                       "searchAroundStart or searchAroundEnd is active."});
    changed |= helpedDrag("Path Search Radius", config.pathSearchRadius,
                          "The maximum distance from the current position to search for candidate edges.");
    Tulm::Widgets::SeparatorBar(ImVec4(1, 1, 1, 0.05f), 1.0f, -4.0f, 4.0f);
    changed |= helpedCheckbox(config, {"Start Point In Object", &Config::startPointInObject,
                                       "If the starting point is inside an object with line-of-sight checking "
                                       "enabled,\nthe pathfinding will start from outside the object."});
    changed |= helpedCheckbox(config, {"End Point In Object", &Config::endPointInObject,
                                       "If the ending point is inside an object with line-of-sight checking "
                                       "enabled,\nthe pathfinding will end outside the object."});
    changed |= helpedCheckbox(config, {"Step Back On Transition", &Config::stepBackOnTransition,
                                       "If the pathfinding involves transitioning between different layers,\nthe "
                                       "starting and ending points will be placed outside of the objects "
                                       "involved."});
    changed |= helpedDrag("Step Back Distance", config.stepBackDistance,
                          "The distance from the edge or vertex where the pathfinding starts or ends to the "
                          "outside of the object.\nThis distance is the same for both avoiding the inside of "
                          "objects and for general use.");

    // A removed or moved layer changes the routes as much as an edited one: the graph is rebuilt for it too.
    auto markChanged = [&object] {
        // Removing or moving a layer does not go through `changed`, so the callbacks raise the bit
        // themselves and the caller does not learn of it from the return value.
        object.pendingFlags |= PathFinderConfigAR::ConfigChanged;
        object.touch();
    };
    ListEditorOptions options;
    options.defaultOpen = true;
    options.padding = 8.0f;
    options.indent = FLT_MIN;
    // This callback holds references to locals of this function, so it may be used only while
    // RenderListEditor below is running and must not be stored. The index has to be a valid
    // position in `layers`, as it is not checked here.
    options.renderElement = [&config, &changed](int i) {
        Config::Layer& layer = config.layers[size_t(i)];
        changed |= Tulm::Widgets::InputText(TranslatedText("Layer"), &layer.layer);
        changed |= ImGui::Checkbox(TranslatedText("Check Region"), &layer.checkRegion);
        changed |= ImGui::Checkbox(TranslatedText("Check Line-of-sight"), &layer.checkLOS);
    };
    options.remove = [&config, markChanged](int i) {
        config.layers.erase(config.layers.begin() + i);
        markChanged();
    };
    options.move = [&config, markChanged](int from, int to, bool below) {
        // The layer is moved out before the erase, which would otherwise destroy it.
        Config::Layer taken = std::move(config.layers[size_t(from)]);
        config.layers.erase(config.layers.begin() + from);
        // The clamp uses the list as it is after the erase. With three layers two remain, so the
        // position lies between 0 and 2, where 2 appends at the end.
        const int at = std::clamp(ListMoveTarget(from, to, below), 0, int(config.layers.size()));
        config.layers.insert(config.layers.begin() + at, std::move(taken));
        markChanged();
    };
    RenderListEditor(&object, "Layers", int(config.layers.size()), options);
    return changed;
}

// For a null object or one of another class the cast gives null, so `shown` is also cleared and
// never keeps the object of an earlier call. The document stays owned by the configuration and is
// only lent to the helper.
void EditableIndicatorConfigAR::render(TypeBase* object, bool flag) {
    shown = dynamic_cast<IndicatorConfigAR*>(object);
    if (shown) {
        renderDocumentPanel("IndicatorConfigAR", shown, shown->document.get(), flag);
    }
}

void EditablePOIConfigAR::render(TypeBase* object, bool flag) {
    shown = dynamic_cast<POIConfigAR*>(object);
    if (shown) {
        renderDocumentPanel("POIConfigAR", shown, shown->document.get(), flag);
    }
}

void EditablePathFinderConfigAR::render(TypeBase* object, bool flag) {
    shown = dynamic_cast<PathFinderConfigAR*>(object);
    if (!shown) {
        return;
    }
    PanelScope scope(shown);
    RenderIdentitySection("PathFinderConfigAR", shown);
    // The rows run only while the header is open. Their result is turned into the pending bit
    // here, since RenderPathFinderConfigData leaves row edits to its caller.
    if (TranslatedCollapsingHeader("Properties", true) && RenderPathFinderConfigData(*shown)) {
        shown->pendingFlags |= PathFinderConfigAR::ConfigChanged;
    }
    RenderAppendixPanels(shown, flag);
}

void EditablePOIStyleAR::render(TypeBase* object, bool flag) {
    shown = dynamic_cast<POIStyleAR*>(object);
    if (!shown) {
        return;
    }
    PanelScope scope(shown);
    if (TranslatedCollapsingHeader("Assets", true)) {
        // Each row ties a reference field to the one asset type it accepts, so a further asset of
        // the style needs only another entry here.
        const struct {
            const char* label;
            const char* id;
            Reference POIStyleAR::*field;
            int assetType;
        } rows[] = {{"Atlas", "assets.atlas.poi", &POIStyleAR::atlas, Asset::Atlas},
                    {"Sign POI", "assets.sign.poi", &POIStyleAR::signPOI, Asset::Model}};
        for (const auto& row : rows) {
            Reference& reference = shown->*row.field;
            // The filter keeps its own copy of the asset type and so does not depend on `row`. It
            // turns down null candidates and objects that are not assets before it compares the
            // type.
            const ReferenceFilter filter = [type = row.assetType](const Identifiable*, const Identifiable* candidate) {
                const Asset* asset = candidate ? candidate->asAsset() : nullptr;
                return asset && asset->assetType == type;
            };
            const Asset* current = (existingTarget(reference) ? existingTarget(reference)->asAsset() : nullptr);
            Asset* chosen = nullptr;
            // The reference is written only when the choice differs from the asset in use, so
            // picking the same one again changes nothing. A null choice in place of an existing
            // asset clears the reference.
            if (RenderAssetFinder(MakeIconLabel(row.label, row.id, nullptr, -1), current, &chosen, filter,
                                  TranslatedText("(use default)"), true) &&
                chosen != current) {
                reference.set(chosen);
            }
        }
    }
    Project* project = shown->project();
    // This comes after the asset rows, so the refresh already sees an atlas picked in this frame.
    // An object without a project passes a null context.
    renderAtlasPreview(shown->refreshAtlas(project ? project->context : nullptr));
    RenderAppendixPanels(shown, flag);
}

} // namespace Tulm::Studio::IntegrationUI
