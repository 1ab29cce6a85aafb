/*
 * Owns the plan shape behind a geometry item and passes its changes on. initialize creates the
 * shape, so shape() and getPlanObject return null until it has run. A change is recorded as the
 * pending bit ShapeChanged, which update later turns into the plan's CHANGED flag; dependents are
 * told separately, through notifyLinks.
 */
#include "studio/document/GeometryItem.h"

#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemType.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"

#include "Tulm/Draw/DrawList.h"
#include "Tulm/Scene/SceneVisitor.h"

namespace Tulm::Studio::IntegrationUI {

GeometryItem::GeometryItem() {
    itemType = ItemType::Geometry;
}

GeometryItem::~GeometryItem() = default;

TypeFactoryBase* GeometryItem::typeFactory() const {
    return &GeometryItemTypeFactory::instance();
}

void GeometryItem::initialize() {
    // A second call keeps the existing shape, so pointers already handed out stay valid.
    if (!planShape) {
        planShape = std::make_unique<Tulm::Plan::Shape>();
        setOwnerItem(*planShape, this);
    }
}

void GeometryItem::update() {
    if (pendingFlags & ShapeChanged) {
        pendingFlags &= ~ShapeChanged;
        touch();
        if (planShape) {
            planShape->flags |= Tulm::Plan::Object::CHANGED;
        }
    }
}

void GeometryItem::notifyLinks() {
    // An item outside a project has no link registry, so there is nobody to tell.
    if (Project* owner = project()) {
        owner->linkRegistry().notifyChanged(this);
    }
}

void GeometryItem::renderLinkIndicator(Tulm::SceneVisitor* visitor, uint32_t mode) {
    constexpr uint32_t kStateMask = 0xFFFFFF;
    constexpr uint32_t kHovered = 0x1000000;
    const uint32_t state = mode & kStateMask;
    Tulm::Node* node = visitor ? visitor->drawList() : nullptr;
    // The type test must come before the cast, since static_cast checks nothing.
    if ((state == 3 || state == 4) && planShape && node && node->getType() == Tulm::DRAW_LIST) {
        auto* list = static_cast<Tulm::DrawList*>(node);
        Tulm::DrawList::Scope scope = list->scope();
        scope.styles += list->pushStyleInt(Tulm::DrawListStyle::SHAPE_FLAGS, Tulm::DrawListStyle::DRAW_OUTLINE);
        list->setBatch(2);
        scope.styles += list->pushStyleFloat(Tulm::DrawListStyle::LINE_WIDTH, 1.0f);
        // The white outline has an alpha of 191 of 255 while hovered, about 75 percent, and 64
        // otherwise, about 25.
        scope.styles += list->pushStyleColor(Tulm::DrawListStyle::LINE_COLOR,
                                             Tulm::DrawListStyle::rgba(255, 255, 255, mode & kHovered ? 191 : 64));
        list->addShape(planShape->feature);
    }
    Locatable::renderLinkIndicator(visitor, mode);
}

const Tulm::Plan::Object* GeometryItem::getPlanObject() const {
    return planShape.get();
}

Tulm::Plan::Object* GeometryItem::getPlanObject() {
    return planShape.get();
}

} // namespace Tulm::Studio::IntegrationUI
