/*
 * Turns the current selection into course contents and links objects to the geometries that
 * contain them. Range links go through one chain: GetCustomRangeReference finds the reference
 * inside an object, SetReference writes it and reports a change, and the caller then touches the
 * owner. Creating a course goes through ItemAction and then fills it, while removal goes through a
 * command on the map's command list. Without an open project the selection-based functions change
 * nothing.
 */
#include "studio/ar/CourseActions.h"

#include "studio/ar/AppendixARCustomRange.h"
#include "studio/ar/AppendixARModel.h"
#include "studio/ar/AudioARItem.h"
#include "studio/ar/CommandCourseARAddOrRemove.h"
#include "studio/ar/CourseAR.h"
#include "studio/ar/InfoPanelARItem.h"
#include "studio/ar/ShapeContains.h"
#include "studio/ar/TourAR.h"
#include "studio/ar/VideoARItem.h"
#include "studio/core/ActionSupport.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/ModelItem.h"
#include "Tulm/Plan/Shape.h"
#include "studio/document/Project.h"
#include "studio/editing/ItemAction.h"

#include "Tulm/Core/Color.h"

#include <cfloat>
#include <vector>

namespace Tulm::Studio::IntegrationUI::CourseAction {

namespace {

Selection* currentSelection() {
    Project* project = GlobalContext::Instance()->project;
    return project ? &project->selection() : nullptr;
}

} // namespace

// The result points into the object or its appendix, so it is valid only as long as that owner
// exists.
ObjectConfigAR* GetObjectConfigAR(Statable* object) {
    if (!object) {
        return nullptr;
    }
    if (auto* appendix = dynamic_cast<AppendixARModel*>(object)) {
        return &appendix->objectConfig;
    }
    Identifiable* identifiable = object->asIdentifiable();
    if (identifiable && identifiable->isModelItem()) {
        // A model item is decided here: without the appendix the answer is null and the later
        // casts are not tried. The static cast relies on the lookup by type returning exactly that
        // type.
        auto* appendix = static_cast<AppendixARModel*>(identifiable->findAppendix(typeid(AppendixARModel)));
        return appendix ? &appendix->objectConfig : nullptr;
    }
    if (auto* video = dynamic_cast<VideoARItem*>(object)) {
        return &video->objectConfig;
    }
    if (auto* audio = dynamic_cast<AudioARItem*>(object)) {
        return &audio->objectConfig;
    }
    if (auto* panel = dynamic_cast<InfoPanelARItem*>(object)) {
        return &panel->objectConfig;
    }
    return nullptr;
}

Reference* GetCustomRangeReference(Identifiable* object) {
    if (!object) {
        return nullptr;
    }
    // A custom range appendix takes precedence; the range in the display settings is used only for
    // objects without one.
    if (auto* range = static_cast<AppendixARCustomRange*>(object->findAppendix(typeid(AppendixARCustomRange)))) {
        return &range->customRange;
    }
    ObjectConfigAR* config = GetObjectConfigAR(object);
    return config ? &config->customRange : nullptr;
}

// The return value lets callers touch only what really changed, so repeating a link does not mark
// the project as modified.
bool SetReference(Reference& reference, Identifiable* target) {
    if (reference.target() == target) {
        return false;
    }
    reference.set(target);
    return true;
}

void FillCourseFromSelection(CourseAR* course) {
    Selection* selection = currentSelection();
    if (!course || !selection) {
        return;
    }
    // The old list goes first, so a selection without graph nodes leaves the course empty.
    course->graphNodes.clear();
    for (Identifiable* object : selection->selected()) {
        if (GraphNodeItem* node = object->asGraphNodeItem()) {
            course->graphNodes.push_back(node);
        }
    }
    // Not undoable, but the project has changed: closing must still ask about it.
    course->touch();
}

void AddSelectionToCourse(CourseAR* course) {
    Selection* selection = currentSelection();
    if (!course || !selection) {
        return;
    }
    bool added = false;
    for (Identifiable* object : selection->selected()) {
        if (Item* item = object->asItem()) {
            // The insertion stands left of the || on purpose: the other way round, evaluation
            // would stop after the first success and the remaining items would not be inserted.
            added = course->models.insert(item).second || added;
        }
    }
    if (added) {
        course->touch();
    }
}

CourseAR* CreateCourse(TourAR* tour) {
    Layer* layer = tour && tour->owner ? tour->owner->asLayer() : nullptr;
    if (!layer) {
        return nullptr;
    }
    auto* course = static_cast<CourseAR*>(ItemAction::CreateItem(layer, typeid(CourseAR), ItemType::Course, "", true));
    if (!course) {
        return nullptr;
    }
    const uint32_t color = Tulm::randomColor();
    // The lowest byte is red and the highest alpha: 0xFF804020 gives red 32, green 64, blue 128
    // and alpha 255, or about (0.13, 0.25, 0.50, 1.0) after the division.
    course->color = float4(float(color & 0xFF), float((color >> 8) & 0xFF), float((color >> 16) & 0xFF),
                           float(color >> 24)) /
                    255.0f;
    // All pending bits are set so that the update right after it handles the new course as changed
    // throughout, before its nodes are filled in.
    course->pendingFlags = 0xFFFFFFFFu;
    course->update();
    FillCourseFromSelection(course);
    return course;
}

void AssignCustomRange(GeometryItem* geometry, Layer* layer) {
    if (!geometry || !layer || layer->stage != geometry->getStage()) {
        return;
    }
    for (Item* item : layer->items) {
        Reference* range = GetCustomRangeReference(item);
        // The order of the tests matters: the item is read only once a range was found for it, and
        // the reference is written only if the shape holds the position.
        if (range && shapeContains(*geometry, item->getPositionAccurate()) && SetReference(*range, geometry)) {
            item->touch();
        }
    }
}

void LinkCustomRangeAutomatically(Layer* shapes) {
    Selection* selection = currentSelection();
    if (!shapes || !selection) {
        return;
    }
    // Reference and position are looked up once per object, not again for each shape. The range
    // pointer leads into the object, so nothing may add or remove appendices until the last loop
    // is done.
    struct Noted {
        Item* item;
        Reference* range;
        double3 position;
        double best = DBL_MAX;
        GeometryItem* chosen = nullptr;
    };
    std::vector<Noted> noted;
    for (Identifiable* object : selection->selected()) {
        Item* item = object->asItem();
        if (Reference* range = item ? GetCustomRangeReference(item) : nullptr) {
            noted.push_back({item, range, item->getPositionAccurate()});
        }
    }
    for (Item* item : shapes->items) {
        GeometryItem* geometry = item->asGeometryItem();
        Tulm::Plan::Shape* shape = geometry ? geometry->shape() : nullptr;
        if (!shape) {
            continue;
        }
        const double3 centre = shape->position();
        for (Noted& n : noted) {
            if (!shapeContains(*geometry, n.position)) {
                continue;
            }
            // Squared distances are enough for a comparison. Shapes 3 and then 2 units away give 9
            // and 4, so the second replaces the first; the strict test keeps the earlier one when
            // they are equal.
            const double3 d = centre - n.position;
            const double squared = dot(d, d);
            if (!n.chosen || squared < n.best) {
                n.best = squared;
                n.chosen = geometry;
            }
        }
    }
    // An object that no shape holds still has a null choice, so its former range is cleared here,
    // and it is touched only if it had one.
    for (Noted& n : noted) {
        if (SetReference(*n.range, n.chosen)) {
            n.item->touch();
        }
    }
}

bool RemoveCourse(Identifiable* object) {
    auto* course = dynamic_cast<CourseAR*>(object);
    if (!course) {
        return false;
    }
    // A course without a tour records no command, yet the result is still true: it tells that the
    // object was a course, not that something was removed.
    if (TourAR* tour = TourAR::of(course)) {
        MapCommands().push<CommandCourseARAddOrRemove<1>>(tour, course)->redo();
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI::CourseAction
