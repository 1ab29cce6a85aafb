#pragma once

#include "studio/document/Locatable.h"
#include "Tulm/Plan/Object.h"
#include "studio/document/DocumentMath.h"

#include <cstdint>
#include <functional>

namespace Tulm::Studio::IntegrationUI {

class ItemNode;

// A function applied to positions: the position and its vertex index give the new position.
using PositionFunction = std::function<double3(const double3& position, uint32_t index)>;

// Everything that lives in a layer (and the containers themselves): its item type, its index in its parent's
// list and its layer, with transform and position edits that the nodable and plannable kinds route to their scene
// node or plan object. Main thread only.
class Item : public Locatable {
public:
    const std::type_info& typeInfo() const override { return typeid(Item); }
    const char* typeName() const override { return "Item"; }
    const char* typeLabel() const override { return "Item"; }
    const Item* asItem() const override { return this; }
    Item* asItem() override { return this; }
    bool isItem() const override { return true; }

    // Own mark, no layer, the layer's own mark, no stage, or the stage's own mark (groups are not asked).
    bool isRemoved() const override;
    // Visible itself and its layer visible in the hierarchy; false without a layer.
    bool isVisibleInHierarchy() const override;
    bool canFocus() const override { return true; }
    // True exactly for stages, layers, POIs and graph nodes and edges.
    bool isOnStagePlane() const override;
    // Itself for a stage, the layer's stage for a layer, else its layer's stage.
    Stage* getStage() const override;

    virtual void setTransform(const mat4f& transform) {}
    virtual void setTransform(const mat4& transform) {}
    virtual void transformPositions(const PositionFunction& function) {}
    virtual mat4f getTransformF() const { return mat4f(); }
    virtual mat4 getTransform() const { return mat4(); }
    virtual mat4f getWorldTransformF() const { return mat4f(); }
    virtual mat4 getWorldTransform() const { return mat4(); }
    virtual void translate(const float3& delta) {}
    virtual void translate(const double3& delta) {}
    virtual void setPosition(const float3& position) {}
    virtual void setPosition(const double3& position) {}
    virtual const ItemNode* getNode() const { return nullptr; }
    virtual ItemNode* getNode() { return nullptr; }
    virtual const Tulm::Plan::Object* getPlanObject() const { return nullptr; }
    virtual Tulm::Plan::Object* getPlanObject() { return nullptr; }
    virtual void refresh() { update(); }
    virtual bool isNodeVisible() const { return false; }
    virtual bool setNodeVisible(bool visible) { return false; }

    // Moves the item (not a stage or layer) under the layer, re-parenting its node; the layer's list is the
    // caller's business.
    void setLayer(Layer* layer);
    Layer* layer() const { return parentLayer; }

    int32_t itemType = 13;   // "Invalid" until the kind sets its own
    int32_t orderNumber = 0; // index in the parent's list, kept by the parent's update

protected:
    Layer* parentLayer = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
