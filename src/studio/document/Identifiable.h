#pragma once

#include "studio/document/Statable.h"
#include "studio/document/Uuid.h"

#include <string>
#include <string_view>
#include <vector>

namespace Tulm {
class SceneVisitor;
}

namespace Tulm::Studio::IntegrationUI {

class AnnotationItem;
class Asset;
class GeometryItem;
class GraphEdgeItem;
class GraphNodeItem;
class ImageItem;
class Item;
class ItemAssetable;
class ItemNodable;
class ItemPlannable;
class Layer;
class Locatable;
class ModelItem;
class POIItem;
class PointCloudItem;
class Stage;
class StageGroup;
class StageGroupable;
class StreetViewItem;
class VectorMapItem;

// A document object with an identity: a per-project id, a uuid, a name and its appendices. The kinds answer the
// type queries below for their own class and its bases, so code asks an object what it is without a cast.
// Main thread only.
class Identifiable : public Statable {
public:
    Identifiable() = default;
    // Tells the project's link registry that this target is gone, then deletes the appendices.
    ~Identifiable() override;

    const std::type_info& typeInfo() const override { return typeid(Identifiable); }
    const char* typeName() const override { return "Identifiable"; }

    const Identifiable* asIdentifiable() const override { return this; }
    Identifiable* asIdentifiable() override { return this; }
    bool isIdentifiable() const override { return true; }

    bool isBroken() const override;

    // Kinds build their scene node or plan object here.
    virtual void initialize() {}
    // Kinds consume their pending bits here, once per frame while visible and present.
    virtual void update() {}
    virtual void renderOverlay(Tulm::SceneVisitor* visitor, float seconds) {}
    virtual void select();
    // Whether a request to frame this object in the cameras is taken.
    virtual bool acceptsFocusRequest() const { return true; }
    virtual void deselect();
    virtual void onLinkChanged(Identifiable* target) {}
    virtual void onLinkRemoved(Identifiable* target) {}
    virtual void notifyLinks() {}
    virtual const char* typeLabel() const { return "Identifiable"; }
    // The name, or "#<id> (<type label>)" in a scratch text buffer when the name is empty.
    virtual const char* displayName() const;

    virtual const Project* asProject() const { return nullptr; }
    virtual Project* asProject() { return nullptr; }
    virtual bool isProject() const { return false; }
    virtual const Stage* asStage() const { return nullptr; }
    virtual Stage* asStage() { return nullptr; }
    virtual bool isStage() const { return false; }
    virtual const StageGroup* asStageGroup() const { return nullptr; }
    virtual StageGroup* asStageGroup() { return nullptr; }
    virtual bool isStageGroup() const { return false; }
    virtual const StageGroupable* asStageGroupable() const { return nullptr; }
    virtual StageGroupable* asStageGroupable() { return nullptr; }
    virtual bool isStageGroupable() const { return false; }
    virtual const Layer* asLayer() const { return nullptr; }
    virtual Layer* asLayer() { return nullptr; }
    virtual bool isLayer() const { return false; }
    virtual const Locatable* asLocatable() const { return nullptr; }
    virtual Locatable* asLocatable() { return nullptr; }
    virtual bool isLocatable() const { return false; }
    virtual const Item* asItem() const { return nullptr; }
    virtual Item* asItem() { return nullptr; }
    virtual bool isItem() const { return false; }
    virtual const ItemNodable* asItemNodable() const { return nullptr; }
    virtual ItemNodable* asItemNodable() { return nullptr; }
    virtual bool isItemNodable() const { return false; }
    virtual const ItemAssetable* asItemAssetable() const { return nullptr; }
    virtual ItemAssetable* asItemAssetable() { return nullptr; }
    virtual bool isItemAssetable() const { return false; }
    virtual const ItemPlannable* asItemPlannable() const { return nullptr; }
    virtual ItemPlannable* asItemPlannable() { return nullptr; }
    virtual bool isItemPlannable() const { return false; }
    virtual const ModelItem* asModelItem() const { return nullptr; }
    virtual ModelItem* asModelItem() { return nullptr; }
    virtual bool isModelItem() const { return false; }
    virtual const PointCloudItem* asPointCloudItem() const { return nullptr; }
    virtual PointCloudItem* asPointCloudItem() { return nullptr; }
    virtual bool isPointCloudItem() const { return false; }
    virtual const ImageItem* asImageItem() const { return nullptr; }
    virtual ImageItem* asImageItem() { return nullptr; }
    virtual bool isImageItem() const { return false; }
    virtual const GeometryItem* asGeometryItem() const { return nullptr; }
    virtual GeometryItem* asGeometryItem() { return nullptr; }
    virtual bool isGeometryItem() const { return false; }
    virtual const StreetViewItem* asStreetViewItem() const { return nullptr; }
    virtual StreetViewItem* asStreetViewItem() { return nullptr; }
    virtual bool isStreetViewItem() const { return false; }
    virtual const VectorMapItem* asVectorMapItem() const { return nullptr; }
    virtual VectorMapItem* asVectorMapItem() { return nullptr; }
    virtual bool isVectorMapItem() const { return false; }
    virtual const POIItem* asPOIItem() const { return nullptr; }
    virtual POIItem* asPOIItem() { return nullptr; }
    virtual bool isPOIItem() const { return false; }
    virtual const GraphNodeItem* asGraphNodeItem() const { return nullptr; }
    virtual GraphNodeItem* asGraphNodeItem() { return nullptr; }
    virtual bool isGraphNodeItem() const { return false; }
    virtual const GraphEdgeItem* asGraphEdgeItem() const { return nullptr; }
    virtual GraphEdgeItem* asGraphEdgeItem() { return nullptr; }
    virtual bool isGraphEdgeItem() const { return false; }
    virtual const AnnotationItem* asAnnotationItem() const { return nullptr; }
    virtual AnnotationItem* asAnnotationItem() { return nullptr; }
    virtual bool isAnnotationItem() const { return false; }
    virtual const Asset* asAsset() const { return nullptr; }
    virtual Asset* asAsset() { return nullptr; }
    virtual bool isAsset() const { return false; }

    // The attached appendix of exactly this class, or null.
    Appendix* findAppendix(const std::type_info& type) const;
    // The attached appendix of the class, else a new one made in this object's project and attached; null when
    // the class has no factory or this object belongs to no project.
    Appendix* appendix(const std::type_info& type);
    // Attaches a free appendix in place of one of the same class; null when it is null or already owned.
    Appendix* attachAppendix(Appendix* appendix);
    // Detaches (does not delete) the first appendix of the class; the caller keeps it.
    bool removeAppendix(const std::type_info& type);
    bool removeAppendix(const std::string& typeName);
    bool hasAppendix(const std::type_info& type) const;
    bool hasAppendix(const std::string& typeName) const;
    void updateAppendices();
    // With onlyAlwaysDrawn, only appendices whose overlay-always-drawn bit is set draw.
    void renderAppendixOverlays(Tulm::SceneVisitor* visitor, bool onlyAlwaysDrawn, float seconds);

    const std::vector<Appendix*>& appendices() const { return attached; }

    int32_t id = -1; // unique within a project; -1 until assigned
    Uuid uuid;
    std::string name;

private:
    std::vector<Appendix*> attached; // owned, in attachment order
};

// Whether the visit was told to stop (the pick visitor's stop flag). The engine's scene visitor is not part of
// this library yet: until it is, no visit counts as stopped.
bool isVisitStopped(const Tulm::SceneVisitor* visitor);

} // namespace Tulm::Studio::IntegrationUI
