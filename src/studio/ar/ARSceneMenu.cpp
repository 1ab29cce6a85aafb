/*
 * Derives the AR part of the scene's context menu from the current selection and draws it.
 * entriesFor turns the selection's type bits into one rule with its enabled states, render draws
 * the submenus of that rule, and a chosen entry goes through a callback to CourseAction. No result
 * is kept between calls, so each draw works the rule out again.
 */
#include "studio/ar/ARSceneMenu.h"

#include "studio/ar/CourseAR.h"
#include "studio/ar/CourseActions.h"
#include "studio/ar/TourAR.h"
#include "studio/core/TypeTables.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/ScratchText.h"
#include "studio/document/Stage.h"
#include "studio/document/TypeFactoryRegistry.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/UI/Icons.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::Studio::IntegrationUI::ARSceneMenu {

namespace {

// A mixed selection can match several classes at once; the order of the tests in entriesFor
// decides which one counts.
bool selects(uint32_t mask, const char* className) {
    return (mask & TypeFactoryRegistry::instance().typeBitByName(className)) != 0;
}

// "<icon>  <name>##<id>" in a scratch buffer.
const char* objectLabel(const char* icon, const char* name, long long id) {
    // The id after ## is not displayed but is part of the ImGui id, so two objects of the same
    // name remain separate entries.
    char* text = ScratchText::next();
    std::snprintf(text, ScratchText::Capacity, "%s  %s##%lld", icon, name, id);
    return text;
}

void layerEntries(Stage* stage, bool (*offered)(const Layer&), const std::function<void(Layer*)>& choose) {
    // The conditional yields a temporary copy of the list, or an empty one without a stage, so
    // choose may change the stage's layers without disturbing this loop.
    for (Layer* layer : stage ? stage->layers : std::vector<Layer*>{}) {
        if (offered(*layer) &&
            ImGui::MenuItem(objectLabel(GetItemTypeIcon(layer->itemType), layer->displayName(), layer->id))) {
            choose(layer);
        }
    }
}

} // namespace

Entries entriesFor(Project* project) {
    Entries out;
    if (!project) {
        return out;
    }
    Selection& selection = project->selection();
    const uint32_t mask = selection.typeBits();
    Stage* stage = selection.currentStage();
    for (Layer* layer : stage ? stage->layers : std::vector<Layer*>{}) {
        if (auto* tour = static_cast<TourAR*>(layer->findAppendix(typeid(TourAR)))) {
            out.tour = tour;
            break;
        }
    }
    // The first match wins: graph nodes selected with a geometry give GenerateCourse, and a
    // geometry selected with a model gives AsCustomRange.
    if (selects(mask, "GraphNodeItem")) {
        out.rule = Entries::GenerateCourse;
        out.generateEnabled = out.tour != nullptr;
    } else if (selects(mask, "GeometryItem")) {
        out.rule = Entries::AsCustomRange;
        // With two geometries selected the rule still applies but this is null, so the submenu is
        // greyed out instead of vanishing.
        Identifiable* only = selection.selected().size() == 1 ? selection.first() : nullptr;
        const GeometryItem* geometry = only ? only->asGeometryItem() : nullptr;
        const Layer* layer = geometry ? geometry->layer() : nullptr;
        out.asRangeEnabled = stage && layer && (layer->usage & 1) != 0;
    } else if (selects(mask, "POIItem") || selects(mask, "ModelItem") || selects(mask, "AudioARItem") ||
               selects(mask, "VideoARItem") || selects(mask, "InfoPanelARItem")) {
        out.rule = Entries::LinkContent;
        // One POI is enough to hide the course submenu: a POI and a model selected together leave
        // only the custom-range one.
        out.linkCourse = !selects(mask, "POIItem");
        out.linkCourseEnabled = out.tour != nullptr;
        out.linkRangeEnabled = stage != nullptr;
    }
    return out;
}

void renderTourCourseMenu(TourAR* tour, const CourseChoice& choose, bool offerNew) {
    Layer* layer = tour && tour->owner ? tour->owner->asLayer() : nullptr;
    if (!layer) {
        return;
    }
    char* label = ScratchText::next();
    std::snprintf(label, ScratchText::Capacity, "%s  %s##%p", Icons::Tour, layer->displayName(),
                  static_cast<const void*>(tour));
    if (!ImGui::BeginMenu(label)) {
        return;
    }
    bool listed = false;
    for (Item* item : layer->items) {
        // An exact class match, which makes the static_cast below valid; an object of a derived
        // class is passed over.
        if (item->typeInfo() != typeid(CourseAR)) {
            continue;
        }
        listed = true;
        if (ImGui::MenuItem(objectLabel(Icons::Course, item->displayName(), item->id))) {
            choose(tour, static_cast<CourseAR*>(item), false);
        }
    }
    if (offerNew) {
        if (listed) {
            ImGui::Separator();
        }
        char* entry = ScratchText::next();
        std::snprintf(entry, ScratchText::Capacity, "%s  %s##item.new", Icons::Course, TranslatedText("New.."));
        if (ImGui::MenuItem(entry)) {
            choose(tour, nullptr, true);
        }
    }
    ImGui::EndMenu();
}

void render(Project* project) {
    const Entries entries = entriesFor(project);
    switch (entries.rule) {
    case Entries::None:
        return;
    case Entries::GenerateCourse:
        // BeginMenu returns false for a disabled menu, so the body runs only when there is a tour.
        if (ImGui::BeginMenu(TranslatedLabel(Icons::Tour, "Generate Course in..", "graphnode.generate.course"),
                             entries.generateEnabled)) {
            renderTourCourseMenu(
                entries.tour,
                [](TourAR* tour, CourseAR* course, bool created) {
                    // A new course arrives as null, so created is tested before course is used.
                    // The void cast gives both branches the same type.
                    created ? (void)CourseAction::CreateCourse(tour) : CourseAction::FillCourseFromSelection(course);
                },
                true);
            ImGui::EndMenu();
        }
        break;
    case Entries::AsCustomRange:
        if (ImGui::BeginMenu(TranslatedLabel(Icons::CustomRange, "As Custom Range of..", "geometry.as.custom.range"),
                             entries.asRangeEnabled)) {
            // asRangeEnabled requires exactly one selected geometry, so inside the open submenu
            // first() is that geometry.
            GeometryItem* geometry = project->selection().first()->asGeometryItem();
            layerEntries(
                project->selection().currentStage(),
                [](const Layer& layer) {
                    return layer.layerType == LayerType::Symbol || layer.layerType == LayerType::Object;
                },
                [geometry](Layer* layer) { CourseAction::AssignCustomRange(geometry, layer); });
            ImGui::EndMenu();
        }
        break;
    case Entries::LinkContent:
        if (entries.linkCourse &&
            ImGui::BeginMenu(TranslatedLabel(Icons::Tour, "Link Course..", "model.link.course"),
                             entries.linkCourseEnabled)) {
            // offerNew is false here, so the callback is called only with a listed course, never
            // with null.
            renderTourCourseMenu(
                entries.tour,
                [](TourAR*, CourseAR* course, bool) { CourseAction::AddSelectionToCourse(course); },
                false);
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu(TranslatedLabel(Icons::CustomRange, "Link Custom Range Automatically..",
                                             "model.link.custom.range"),
                             entries.linkRangeEnabled)) {
            layerEntries(
                project->selection().currentStage(),
                [](const Layer& layer) { return layer.layerType == LayerType::Shape && (layer.usage & 1) != 0; },
                [](Layer* layer) { CourseAction::LinkCustomRangeAutomatically(layer); });
            ImGui::EndMenu();
        }
        break;
    }
    // None has already returned, so the separator always has an entry above it.
    ImGui::Separator();
}

} // namespace Tulm::Studio::IntegrationUI::ARSceneMenu
