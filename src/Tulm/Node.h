#pragma once

#include "Tulm/Base.h"

#include <utils/Entity.h>

namespace Tulm {

// A scene-graph node: an engine object on two entities, one carrying its local transform under its parent and
// one carrying what it draws (parented to the first), with a row in the context's node manager. This is the part
// of the node that the engine core relies on; the scene graph builds the rest on it.
class Node : public Base {
public:
    struct Bounds {
        double center[3];
        double halfExtent[3];
    };

    explicit Node(Context* context);
    ~Node() override;

    // Once a frame, before input is delivered; clears the "updated in this frame" bit.
    virtual void endFrame();
    // Once a frame from the scene preparation of a screen that collected this node.
    virtual void update();
    // The node's box in its own space; all zero when it has none.
    virtual Bounds localBounds() const;

    utils::Entity getEntity() const { return entity; }
    utils::Entity getTransformEntity() const { return transformEntity; }

protected:
    utils::Entity entity;
    utils::Entity transformEntity;
};

} // namespace Tulm
