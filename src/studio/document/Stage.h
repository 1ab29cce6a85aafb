#pragma once

#include "studio/document/LocaleString.h"
#include "studio/document/PointerHash.h"
#include "studio/document/StageGroupable.h"

#include <tsl/robin_map.h>

#include <typeindex>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// A floor or an area: an ordered list of layers with a label, a virtual elevation (the y translation of its
// node) and the vertical clip range handed to its point clouds and street views. The project owns the layers;
// the list only points at them. Main thread only.
class Stage : public StageGroupable {
public:
    // Pending-update bits.
    enum PendingBits : uint32_t {
        LabelChanged = 0x10,
        ClipRangeChanged = 0x20,
        ElevationChanged = 0x40,
        HeightChanged = 0x80,
        LayersChanged = 0x100, // a layer was added, removed or reordered
        DefaultGeometryLayerChanged = 0x200,
        DefaultPOILayerChanged = 0x400,
        DefaultGraphNodeLayerChanged = 0x800,
    };

    Stage();

    const std::type_info& typeInfo() const override { return typeid(Stage); }
    const char* typeName() const override { return "Stage"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "Stage"; }
    // The label in the primary locale, else the name or number.
    const char* displayName() const override;
    const Stage* asStage() const override { return this; }
    Stage* asStage() override { return this; }
    bool isStage() const override { return true; }

    void initialize() override;
    void update() override;
    // Some layer can be focused.
    bool canFocus() const override;
    float3 getCenter() const override;
    // The mean centre of the layers that can be focused.
    double3 getCenterAccurate() const override;
    // While "stage.lock" is on, every stage but the current one blocks the visit.
    bool blocksVisit(Tulm::SceneVisitor* visitor) const override;

    void setLabel(const LocaleString& text);
    void setClipRangeY(const float2& range);
    void setElevation(float value);
    void setHeight(float value);
    // A new layer of this stage, named (or "Layer #" and a running number), with the next stage colour, added at
    // `index` (all bits set appends) by an undoable command: applied now with `applyNow`, else at the next flush.
    // Null outside a project. Defined with the editing commands, which it issues.
    Layer* createLayer(const std::string& name, uint64_t index, bool applyNow);

    void setDefaultGeometryLayer(Layer* layer);
    void setDefaultPOILayer(Layer* layer);
    void setDefaultGraphNodeLayer(Layer* layer);

    // The layer new items of the type go to: the current layer when it accepts the type, else of this stage's
    // layers that pass the type filter and accept it, the one whose order number is nearest the current layer's.
    Layer* findLayerFor(int32_t type) const;
    // The other layer finders. A layer qualifies when it passes the selection's type filter and takes the key: an
    // item type (Layer::Accepts), an item (its item type; a null item is taken by every layer) or an asset type
    // (Layer::AcceptsAssetType). The current layer's order number is the pivot of every search.
    Layer* findLayerForItem(const Item* item) const;
    Layer* findLayerForKind(int32_t assetType) const;
    // The first qualifying layer after (before) the pivot; with `wrap` the search goes round to the current layer.
    Layer* nextLayerFor(int32_t type, bool wrap) const;
    Layer* nextLayerForItem(const Item* item, bool wrap) const;
    Layer* nextLayerForKind(int32_t assetType, bool wrap) const;
    Layer* previousLayerFor(int32_t type, bool wrap) const;
    Layer* previousLayerForItem(const Item* item, bool wrap) const;
    Layer* previousLayerForKind(int32_t assetType, bool wrap) const;
    // Search as above (next and previous with wrap) and make the layer found the current one.
    Layer* switchLayerForItem(const Item* item, bool clearSelection);
    Layer* switchLayerForKind(int32_t assetType, bool clearSelection);
    Layer* switchToNextLayerFor(int32_t type, bool clearSelection);
    Layer* switchToNextLayerForKind(int32_t assetType, bool clearSelection);
    Layer* switchToPreviousLayerFor(int32_t type, bool clearSelection);
    Layer* switchToPreviousLayerForKind(int32_t assetType, bool clearSelection);
    // Every qualifying layer in list order into `out`, which has room for the stage's layer count.
    void collectLayersFor(int32_t type, Layer** out, size_t& count) const;
    void collectLayersForItem(const Item* item, Layer** out, size_t& count) const;
    void collectLayersForKind(int32_t assetType, Layer** out, size_t& count) const;
    // The same in the next of the project's scratch lists of layers, valid until 16 further calls; an empty list
    // for a stage outside a project.
    const std::vector<Layer*>& AcceptingLayers(int32_t type) const;
    const std::vector<Layer*>& AcceptingLayersForItem(const Item* item) const;
    const std::vector<Layer*>& AcceptingLayersForKind(int32_t assetType) const;
    // The layer this stage remembers, else its first Object layer, else its middle layer; null without layers.
    Layer* defaultLayer() const;
    // The object of the class the Selection last remembered for this stage (a layer, a street view), or null.
    Identifiable* lastObject(const std::type_info& type) const;
    // Remembers a layer under the Layer class and a street view under the StreetViewItem class; any other object
    // (or none) changes nothing.
    void rememberSelected(Identifiable* object);
    Layer* rememberedLayer() const;

    LocaleString label;
    float2 clipRangeY{-300.0f, 300.0f};
    float elevation = 0.0f;
    float height = 0.0f; // the physical height; the route graph measures joints between stages with it
    std::vector<Layer*> layers;
    Layer* defaultGeometryLayer = nullptr;
    Layer* defaultPOILayer = nullptr;
    Layer* defaultGraphNodeLayer = nullptr;
    int32_t usage = 0;

private:
    // Marks the point clouds of the Reference layers and the street views of the Arrow layers.
    void markDependants();

    tsl::robin_map<std::type_index, Identifiable*> lastObjects;
};

} // namespace Tulm::Studio::IntegrationUI
