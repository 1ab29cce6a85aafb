#pragma once

#include "Tulm/Scene/Node.h"

namespace Tulm {

// An immediate-mode drawing node: primitives collected during a frame become one renderable. The context keeps
// one global draw list that every scene takes in while it is active.
class DrawList : public Node {
public:
    static DrawList* create(Context* context);
    // Gives `context` its global draw list and a draw list for each scene made from now on (once per context).
    static void install(Context& context);

    explicit DrawList(Context* context);
};

} // namespace Tulm
