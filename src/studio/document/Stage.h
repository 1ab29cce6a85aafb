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
    void setDefaultGeometryLayer(Layer* layer);
    void setDefaultPOILayer(Layer* layer);
    void setDefaultGraphNodeLayer(Layer* layer);

    // The layer new items of the type go to: the current layer when it accepts the type, else of this stage's
    // layers that pass the type filter and accept it, the one whose order number is nearest the current layer's.
    Layer* findLayerFor(int32_t type) const;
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
