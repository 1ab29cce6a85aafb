#pragma once

#include "Tulm/Scene/Node.h"

namespace Tulm {

// An immediate-mode drawing node: primitives collected during a frame become one renderable. The context keeps
// one global draw list that every scene takes in while it is active.
class DrawList : public Node {
public:
    static DrawList* create(Context* context);

    explicit DrawList(Context* context);
};

} // namespace Tulm
