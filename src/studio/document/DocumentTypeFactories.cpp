#include "studio/document/DocumentTypeFactories.h"

#include "studio/document/AnnotationItem.h"
#include "studio/document/Asset.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/GraphEdgeItem.h"
#include "studio/document/GraphNodeItem.h"
#include "studio/document/ImageItem.h"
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

namespace Tulm::Studio::IntegrationUI {

template <typename T, typename Self> Statable* DocumentTypeFactory<T, Self>::create() const {
    return new T(); // owned by the caller, then by the project
}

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
