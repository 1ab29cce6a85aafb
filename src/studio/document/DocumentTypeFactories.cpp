/*
 * Supplies the parts of the document type factories that need the full class definitions: making
 * default objects, cloning geometry and POI items, and entering the factories into a registry.
 * Cloning runs in two steps: a shared helper has the installed item creator add a blank item to a
 * layer, then the factory copies selected content into it and calls update(). The creator is a
 * hook read from TypeFactoryBase at each clone, so cloning gives null while none is set.
 * Registration passes the addresses of the singletons that the header defines.
 */
#include "studio/document/DocumentTypeFactories.h"

#include "studio/document/AnnotationItem.h"
#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ImageItem.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/ModelItem.h"
#include "studio/document/POIItem.h"
#include "studio/document/PointCloudItem.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/StreetViewItem.h"
#include "studio/document/TypeFactoryRegistry.h"
#include "studio/document/VectorMapItem.h"

#include "Tulm/Plan/Shape.h"

namespace Tulm::Studio::IntegrationUI {

// The body sits here, not in the header, because `new T()` and the conversion to Statable* need T
// to be complete, and the header only forward declares the document classes.
template <typename T, typename Self> Statable* DocumentTypeFactory<T, Self>::create() const {
    return new T(); // owned by the caller, then by the project
}

// These explicit instantiations emit create() for each pair. A factory class without its line here
// would leave create() undefined at link time, since its virtual table refers to it.
template class DocumentTypeFactory<Project, ProjectTypeFactory>;
template class DocumentTypeFactory<Asset, AssetTypeFactory>;
template class DocumentTypeFactory<Stage, StageTypeFactory>;
template class DocumentTypeFactory<StageGroup, StageGroupTypeFactory>;
template class DocumentTypeFactory<Layer, LayerTypeFactory>;
template class DocumentTypeFactory<ModelItem, ModelItemTypeFactory>;
template class DocumentTypeFactory<PointCloudItem, PointCloudItemTypeFactory>;
template class DocumentTypeFactory<ImageItem, ImageItemTypeFactory>;
template class DocumentTypeFactory<GeometryItem, GeometryItemTypeFactory>;
template class DocumentTypeFactory<POIItem, POIItemTypeFactory>;
template class DocumentTypeFactory<GraphNodeItem, GraphNodeItemTypeFactory>;
template class DocumentTypeFactory<GraphEdgeItem, GraphEdgeItemTypeFactory>;
template class DocumentTypeFactory<StreetViewItem, StreetViewItemTypeFactory>;
template class DocumentTypeFactory<VectorMapItem, VectorMapItemTypeFactory>;
template class DocumentTypeFactory<AnnotationItem, AnnotationItemTypeFactory>;

namespace {

// A new item of the source's class in the target layer (else the source's), made as an undoable add.
Item* cloneTarget(const Item* source, Layer* target, const std::type_info& type, int32_t itemType,
                  const std::string& name) {
    // An explicit target wins over the source's own layer. If neither gives a layer, nothing is
    // made and the caller gets null.
    Layer* layer = target ? target : (source ? source->layer() : nullptr);
    TypeFactoryBase::ItemCreator create = TypeFactoryBase::itemCreator();
    return layer && create ? create(layer, type, itemType, name, true) : nullptr;
}

} // namespace

// Returns null when the source is null or no geometry item, or when no item could be made. If
// either side has no shape, the new item is still returned, just without copied geometry, so a
// non-null result does not prove that the feature was copied.
Item* GeometryItemTypeFactory::cloneItem(const Item* source, Layer* target, const std::string& name) const {
    const GeometryItem* from = source ? source->asGeometryItem() : nullptr;
    // The source's class is checked before the helper runs, so a source of another class adds
    // nothing to the layer.
    Item* made = from ? cloneTarget(source, target, typeid(GeometryItem), ItemType::Geometry, name) : nullptr;
    GeometryItem* copy = made ? made->asGeometryItem() : nullptr;
    // A non-null copy implies a non-null `from`, because `made` stays null otherwise; that is why
    // `from` is not tested again here.
    if (!copy || !from->shape() || !copy->shape()) {
        return copy;
    }
    Tulm::Plan::Shape& shape = *copy->shape();
    // Only the feature is taken over; the other fields of the shape stay as the creator left them.
    shape.feature = from->shape()->feature;
    // OR-ing the flag in keeps whatever other flags the new shape already carries.
    shape.flags |= Tulm::Plan::Object::CHANGED;
    // Sets all bits, so that no kind of pending change is left unmarked when update() runs; it has
    // to come before that call.
    copy->pendingFlags = ~0u;
    copy->update();
    return copy;
}

// The requested name is ignored and the item is made with an empty one; the texts copied below
// carry the wording. Null comes back when the source is null or no POI, or when no item could be
// made.
Item* POIItemTypeFactory::cloneItem(const Item* source, Layer* target, const std::string&) const {
    const POIItem* from = source ? source->asPOIItem() : nullptr;
    Item* made = from ? cloneTarget(source, target, typeid(POIItem), ItemType::POI, "") : nullptr;
    POIItem* copy = made ? made->asPOIItem() : nullptr;
    if (!copy) {
        return nullptr;
    }
    // What the POI says and who sees it; how it shows, what it is for and what it is held on stay the copy's own.
    copy->fullText = from->fullText;
    copy->displayText = from->displayText;
    copy->category = from->category;
    copy->visibility = from->visibility;
    // Unlike the geometry clone, this adds one bit and keeps those already pending. The flag and
    // the position are both set before update().
    copy->pendingFlags |= POIItem::DisplayTextChanged;
    copy->setPosition(from->getPositionAccurate());
    copy->update();
    return copy;
}

// Each string repeats the typeName() of its factory, so a rename has to touch both places. A new
// document class needs a factory in the header, an instantiation above and a line here, placed
// last so that the entries before it keep their order.
void registerDocumentTypeFactories(TypeFactoryRegistry& registry) {
    registry.add(typeid(Project), &ProjectTypeFactory::instance(), "Project");
    registry.add(typeid(Asset), &AssetTypeFactory::instance(), "Asset");
    registry.add(typeid(Stage), &StageTypeFactory::instance(), "Stage");
    registry.add(typeid(StageGroup), &StageGroupTypeFactory::instance(), "StageGroup");
    registry.add(typeid(Layer), &LayerTypeFactory::instance(), "Layer");
    registry.add(typeid(ModelItem), &ModelItemTypeFactory::instance(), "ModelItem");
    registry.add(typeid(PointCloudItem), &PointCloudItemTypeFactory::instance(), "PointCloudItem");
    registry.add(typeid(ImageItem), &ImageItemTypeFactory::instance(), "ImageItem");
    registry.add(typeid(GeometryItem), &GeometryItemTypeFactory::instance(), "GeometryItem");
    registry.add(typeid(POIItem), &POIItemTypeFactory::instance(), "POIItem");
    registry.add(typeid(GraphNodeItem), &GraphNodeItemTypeFactory::instance(), "GraphNodeItem");
    registry.add(typeid(GraphEdgeItem), &GraphEdgeItemTypeFactory::instance(), "GraphEdgeItem");
    registry.add(typeid(StreetViewItem), &StreetViewItemTypeFactory::instance(), "StreetViewItem");
    registry.add(typeid(VectorMapItem), &VectorMapItemTypeFactory::instance(), "VectorMapItem");
    registry.add(typeid(AnnotationItem), &AnnotationItemTypeFactory::instance(), "AnnotationItem");
}

} // namespace Tulm::Studio::IntegrationUI
