/*
 * Offers, marks and writes links between the selected objects and what is clicked. visitProject()
 * looks at the first selected object and passes each fitting item to offer(), which feeds both the
 * handler's hoverables and the candidates list; draw() marks those candidates, and link() acts on
 * the handler's target. Each of the three reads the selection from the project again, so the
 * candidates fit the marks only while the first selected object is the one they were collected
 * for.
 */
#include "studio/ar/LinkInteractionVisitorAR.h"

#include "studio/ar/CourseAR.h"
#include "studio/ar/CourseActions.h"
#include "studio/ar/ShapeContains.h"
#include "studio/ar/TourAR.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/ModelItem.h"
#include "studio/document/Stage.h"
#include "studio/editing/LinkInteractionHandler.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr uint32_t kCanLink = 3;
constexpr uint32_t kLinked = 4;
// Lies above the mode values, so it can be OR-ed onto either: a linked candidate that is hovered
// gets 0x1000004, an unlinked one 0x1000003.
constexpr uint32_t kHovered = 1u << 24;

// Items a course links: models, videos and audio items.
bool isLinkableType(const Item* item) {
    return item && (item->itemType == ItemType::Model || item->itemType == ItemType::Video ||
                    item->itemType == ItemType::Audio);
}

// usage is tested as bits, so a shape layer with further usage bits set still counts.
bool isSemanticArea(const Layer* layer) {
    return layer->layerType == LayerType::Shape && (layer->usage & 1) != 0;
}

Identifiable* firstSelected() {
    Project* project = GlobalContext::Instance()->project;
    return project ? project->selection().first() : nullptr;
}

// Links are not undoable, but each touches what it changed so that the project counts as changed.
void toggle(CourseAR& course, Item* item) {
    // erase() tells whether the item was there: a linked one is gone after this line, while an
    // unlinked one makes it return zero and is inserted.
    if (!course.models.erase(item)) {
        course.models.insert(item);
    }
    course.touch();
}

} // namespace

void LinkInteractionVisitorAR::offer(Locatable* candidate) {
    // Both are needed: the handler learns what can be hovered, and draw() marks only what is in
    // the list.
    handler->hoverables.insert(candidate);
    candidates.push_back(candidate);
}

bool LinkInteractionVisitorAR::visitProject(Project& project) {
    Identifiable* first = project.selection().first();
    if (!first) {
        return false;
    }
    Item* item = first->asItem();
    const Stage* stage = item ? item->getStage() : nullptr;
    // The stage was reached through item, so a non-null stage also means a non-null item below.
    if (stage && CourseAction::GetCustomRangeReference(first)) {
        const double3 position = item->getPositionAccurate();
        for (const Layer* layer : stage->layers) {
            if (!isSemanticArea(layer)) {
                continue;
            }
            for (Item* candidate : layer->items) {
                GeometryItem* geometry = candidate->asGeometryItem();
                if (geometry && shapeContains(*geometry, position)) {
                    offer(geometry);
                }
            }
        }
    }
    // Not an else: a linkable item that also has a custom range is offered geometries and courses
    // together.
    if (isLinkableType(item)) {
        // The tour layers' courses: the tours' own lists stay empty after a load, the layers hold the courses.
        for (const Layer* layer : stage ? stage->layers : std::vector<Layer*>{}) {
            if (!layer->findAppendix(typeid(TourAR))) {
                continue;
            }
            for (Item* candidate : layer->items) {
                if (candidate->typeInfo() == typeid(CourseAR) && Statable::checkAlive(candidate)) {
                    offer(candidate);
                }
            }
        }
        return false;
    }
    if (auto* course = dynamic_cast<CourseAR*>(first)) {
        const Stage* own = course->getStage();
        // A course without a stage walks an empty list; otherwise the conditional yields a copy of
        // the layer list, not a reference to it.
        for (const Layer* layer : own ? own->layers : std::vector<Layer*>{}) {
            if (layer->layerType != LayerType::Object) {
                continue;
            }
            for (Item* candidate : layer->items) {
                if (isLinkableType(candidate)) {
                    offer(candidate);
                }
            }
        }
    }
    return false;
}

void LinkInteractionVisitorAR::link() {
    Project* project = GlobalContext::Instance()->project;
    Locatable* clicked = handler->target;
    Item* target = clicked ? clicked->asItem() : nullptr;
    if (!project || !target) {
        return;
    }
    const auto& selected = project->selection().selected();
    if (GeometryItem* geometry = target->asGeometryItem()) {
        for (Identifiable* object : selected) {
            if (Reference* range = CourseAction::GetCustomRangeReference(object)) {
                // Decided for each object: with A already ranged to this geometry and B to
                // another, one tap clears A and points B at it.
                range->set(range->target() == geometry ? nullptr : geometry);
                object->touch();
            }
        }
    } else if (auto* course = dynamic_cast<CourseAR*>(target)) {
        for (Identifiable* object : selected) {
            // Models are toggled one by one: with A in the course and B not, a tap takes A out and
            // adds B.
            if (object->typeInfo() == typeid(ModelItem)) {
                toggle(*course, object->asItem());
            }
        }
    } else if (auto* course = dynamic_cast<CourseAR*>(project->selection().first()); course && isLinkableType(target)) {
        // Only the first selected course changes, even when several are selected.
        toggle(*course, target);
    }
}

void LinkInteractionVisitorAR::draw(Tulm::SceneVisitor* visitor) {
    Identifiable* first = firstSelected();
    if (!visitor || !first || !handler->pickState.screen) {
        return;
    }
    auto mark = [&](Locatable* candidate, bool linked) {
        uint32_t mode = linked ? kLinked : kCanLink;
        if (candidate == handler->hovered) {
            mode |= kHovered;
        }
        candidate->renderLinkIndicator(visitor, mode);
    };
    if (Reference* range = CourseAction::GetCustomRangeReference(first)) {
        for (Locatable* candidate : candidates) {
            Item* item = candidate->asItem();
            // Courses offered for the same item are passed over while it has a range.
            if (GeometryItem* geometry = item ? item->asGeometryItem() : nullptr) {
                mark(candidate, range->target() == geometry);
            }
        }
    } else if (auto* course = dynamic_cast<CourseAR*>(first)) {
        for (Locatable* candidate : candidates) {
            Item* item = candidate->asItem();
            if (isLinkableType(item)) {
                mark(candidate, course->models.contains(item));
            }
        }
    }
}

} // namespace Tulm::Studio::IntegrationUI
