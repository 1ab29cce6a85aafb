#include "Tulm/Draw/DrawList.h"

#include "Tulm/Core/Context.h"

namespace Tulm {

DrawList* DrawList::create(Context* context) {
    return new DrawList(context);
}

void DrawList::install(Context& context) {
    if (context.createDrawList) {
        return;
    }
    context.createDrawList = [](Context* c) -> Node* { return create(c); };
    context.globalDrawList = create(&context);
}

DrawList::DrawList(Context* context) : Node(context) {
    type = DRAW_LIST;
}

} // namespace Tulm
