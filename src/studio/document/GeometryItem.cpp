#include "studio/document/GeometryItem.h"

#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemType.h"
#include "studio/document/PlanObjects.h"
#include "studio/document/Project.h"

namespace Tulm::Studio::IntegrationUI {

GeometryItem::GeometryItem() {
    itemType = ItemType::Geometry;
}

GeometryItem::~GeometryItem() = default;

TypeFactoryBase* GeometryItem::typeFactory() const {
    return &GeometryItemTypeFactory::instance();
}

void GeometryItem::initialize() {
    if (!planShape) {
        planShape = std::make_unique<PlanShape>(this);
    }
}

void GeometryItem::update() {
    if (pendingFlags & ShapeChanged) {
        pendingFlags &= ~ShapeChanged;
        touch();
        if (planShape) {
            planShape->flags |= PlanObject::REBUILD;
        }
    }
}

void GeometryItem::notifyLinks() {
    if (Project* owner = project()) {
        owner->linkRegistry().notifyChanged(this);
    }
}

const PlanObject* GeometryItem::getPlanObject() const {
    return planShape.get();
}

PlanObject* GeometryItem::getPlanObject() {
    return planShape.get();
}

} // namespace Tulm::Studio::IntegrationUI
