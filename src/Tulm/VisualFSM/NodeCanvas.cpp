/*
 * Holds the one pointer to the current canvas, null until a canvas registers itself.
 */
#include "Tulm/VisualFSM/NodeCanvas.h"

namespace Tulm::VisualFSM {

namespace {

NodeCanvas* currentCanvas = nullptr;

} // namespace

NodeCanvas* NodeCanvas::current() {
    return currentCanvas;
}

void NodeCanvas::setCurrent(NodeCanvas* canvas) {
    currentCanvas = canvas;
}

} // namespace Tulm::VisualFSM
