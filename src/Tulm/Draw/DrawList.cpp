#include "Tulm/Draw/DrawList.h"

namespace Tulm {

DrawList* DrawList::create(Context* context) {
    return new DrawList(context);
}

DrawList::DrawList(Context* context) : Node(context) {
    type = DRAW_LIST;
}

} // namespace Tulm
