/*
 * Declares one stateless factory class per document class, through which code that knows only
 * TypeFactoryBase can name, identify, create and in some cases clone document objects. The shared
 * template supplies the singleton, the type information and the type bit, while the small final
 * classes add a name. Geometry and POI factories also override cloneItem(). The registration
 * function at the end hands the singletons to a registry.
 */
#pragma once

#include "studio/document/TypeFactoryBase.h"

namespace Tulm::Studio::IntegrationUI {

// Forward declarations are enough to name these classes as template arguments, and they keep the
// document headers out of this one.
class AnnotationItem;
class Asset;
class GeometryItem;
class GraphEdgeItem;
class GraphNodeItem;
class ImageItem;
class Layer;
class ModelItem;
class POIItem;
class PointCloudItem;
class Project;
class Stage;
class StageGroup;
class StreetViewItem;
class VectorMapItem;

// The shape shared by the factories of the document classes: one singleton per class, its type bit drawn once
// at registration, `create` making a default object.
template <typename T, typename Self> class DocumentTypeFactory : public TypeFactoryBase {
public:
    // Passing the derived class as Self lets the base build and return the right factory type
    // without a cast. The object is made at the first call and keeps its address until the program
    // exits, so the pointer given to the registry stays valid.
    static Self& instance() {
        static Self factory;
        return factory;
    }
    // typeid needs a complete T, so a file that makes use of this function must include the header
    // of the document class too.
    const std::type_info& typeInfo() const override { return typeid(T); }
    // The static belongs to one instantiation, so each T and Self pair has its own bit. It is
    // drawn at the first call, not when the factory is built, and later calls return the same
    // value; a call made before registration would therefore draw it early.
    uint32_t typeBit() const override {
        static const uint32_t bit = drawTypeBit();
        return bit;
    }
    Statable* create() const override;
};

class ProjectTypeFactory final : public DocumentTypeFactory<Project, ProjectTypeFactory> {
public:
    const char* typeName() const override { return "Project"; }
};

class AssetTypeFactory final : public DocumentTypeFactory<Asset, AssetTypeFactory> {
public:
    const char* typeName() const override { return "Asset"; }
};

class StageTypeFactory final : public DocumentTypeFactory<Stage, StageTypeFactory> {
public:
    const char* typeName() const override { return "Stage"; }
};

class StageGroupTypeFactory final : public DocumentTypeFactory<StageGroup, StageGroupTypeFactory> {
public:
    const char* typeName() const override { return "StageGroup"; }
};

class LayerTypeFactory final : public DocumentTypeFactory<Layer, LayerTypeFactory> {
public:
    const char* typeName() const override { return "Layer"; }
};

class ModelItemTypeFactory final : public DocumentTypeFactory<ModelItem, ModelItemTypeFactory> {
public:
    const char* typeName() const override { return "ModelItem"; }
};

class PointCloudItemTypeFactory final : public DocumentTypeFactory<PointCloudItem, PointCloudItemTypeFactory> {
public:
    const char* typeName() const override { return "PointCloudItem"; }
};

class ImageItemTypeFactory final : public DocumentTypeFactory<ImageItem, ImageItemTypeFactory> {
public:
    const char* typeName() const override { return "ImageItem"; }
};

class GeometryItemTypeFactory final : public DocumentTypeFactory<GeometryItem, GeometryItemTypeFactory> {
public:
    const char* typeName() const override { return "GeometryItem"; }
    // Copies the shape's feature into a new item; the target may be null, and the source's layer
    // is then used.
    Item* cloneItem(const Item* source, Layer* target, const std::string& name) const override;
};

class POIItemTypeFactory final : public DocumentTypeFactory<POIItem, POIItemTypeFactory> {
public:
    const char* typeName() const override { return "POIItem"; }
    // Copies texts, category, visibility and position into a new item. The name parameter is there
    // to match the base signature and has no effect.
    Item* cloneItem(const Item* source, Layer* target, const std::string& name) const override;
};

class GraphNodeItemTypeFactory final : public DocumentTypeFactory<GraphNodeItem, GraphNodeItemTypeFactory> {
public:
    const char* typeName() const override { return "GraphNodeItem"; }
};

class GraphEdgeItemTypeFactory final : public DocumentTypeFactory<GraphEdgeItem, GraphEdgeItemTypeFactory> {
public:
    const char* typeName() const override { return "GraphEdgeItem"; }
};

class StreetViewItemTypeFactory final : public DocumentTypeFactory<StreetViewItem, StreetViewItemTypeFactory> {
public:
    const char* typeName() const override { return "StreetViewItem"; }
};

class VectorMapItemTypeFactory final : public DocumentTypeFactory<VectorMapItem, VectorMapItemTypeFactory> {
public:
    const char* typeName() const override { return "VectorMapItem"; }
};

class AnnotationItemTypeFactory final : public DocumentTypeFactory<AnnotationItem, AnnotationItemTypeFactory> {
public:
    const char* typeName() const override { return "AnnotationItem"; }
};

// Enters the factories above into the registry being built, in the order that fixes their type bits.
class TypeFactoryRegistry;
// The registry receives pointers to static objects, so it must not delete them.
void registerDocumentTypeFactories(TypeFactoryRegistry& registry);

} // namespace Tulm::Studio::IntegrationUI
