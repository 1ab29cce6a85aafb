#pragma once

#include "studio/document/Item.h"
#include "studio/document/ItemNode.h"

#include <memory>

namespace Tulm::Studio::IntegrationUI {

// An item with its own scene node (an ItemNode), to which it hands its transforms, visibility, bounds and picks.
// Its visibility is the node's active bit, not the state word's hidden bit. It owns the node and destroys it
// before the rest of the object. Main thread only.
class ItemNodable : public Item {
public:
    ItemNodable();
    ~ItemNodable() override;

    const std::type_info& typeInfo() const override { return typeid(ItemNodable); }
    const char* typeName() const override { return "ItemNodable"; }
    const char* typeLabel() const override { return "ItemNodable"; }
    const ItemNodable* asItemNodable() const override { return this; }
    ItemNodable* asItemNodable() override { return this; }
    bool isItemNodable() const override { return true; }

    bool setVisible(bool visible) override { return setNodeVisible(visible); }
    bool isVisible() const override { return isNodeVisible(); }
    // Also copies the mark into the node's interactable word.
    bool setRemoved(bool removed) override;

    float3 getPosition() const override;
    double3 getPositionAccurate() const override;
    float3 getCenter() const override;
    double3 getCenterAccurate() const override;
    // The node's screen rectangle overlaps the view.
    bool isOnScreen(const ScreenView& view) const override;
    bool isInsideRect(const mat4f& viewProjection, const SelectionRect& rect) const override;
    // The first corner of the node's screen rectangle lies strictly inside the rectangle.
    bool isInsideRect(const mat4& viewProjection, const SelectionRect& rect) const override;

    void setTransform(const mat4f& transform) override;
    void setTransform(const mat4& transform) override;
    void transformPositions(const PositionFunction& function) override;
    mat4f getTransformF() const override;
    mat4 getTransform() const override;
    mat4f getWorldTransformF() const override;
    mat4 getWorldTransform() const override;
    void translate(const float3& delta) override;
    void translate(const double3& delta) override;
    void setPosition(const float3& position) override;
    void setPosition(const double3& position) override;
    const ItemNode* getNode() const override { return node.get(); }
    ItemNode* getNode() override { return node.get(); }
    bool isNodeVisible() const override;
    bool setNodeVisible(bool visible) override;

    // True stops the visitor at this node: its subtree is neither drawn nor picked in that visit.
    virtual bool blocksVisit(Tulm::SceneVisitor* visitor) const { return false; }
    // The local box of the item's content; the empty box by default.
    virtual Box contentBounds() const { return {}; }
    // The engine node's screen bounds by default (`box`: a world box transform, the node's own box when null).
    virtual Tulm::Node::ScreenRect screenBounds(const mat4& viewProjection, const mat4* box) const;
    // The world box `box` against the query's ray by default.
    virtual bool pick(Tulm::PickQuery& query, const mat4* box, float* distance);

protected:
    // Makes the node when there is none; the kinds call it from initialize.
    void createNode();

    ItemNode::Pointer node;
};

} // namespace Tulm::Studio::IntegrationUI
