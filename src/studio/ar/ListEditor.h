#pragma once

#include <cstdint>
#include <functional>

namespace Tulm::Studio::IntegrationUI {

// What `RenderListEditor` draws of one indexed list and what it does with the list. Each function is optional but
// `renderElement`; the index passed is the element's position in the list.
struct ListEditorOptions {
    bool defaultOpen = true;
    // Each element gets a section header of its own (named through `headerName`), open by default per
    // `headerFlags` bit 0.
    bool elementHeaders = false;
    uint8_t headerFlags = 0;
    // False skips the element.
    std::function<bool(int index)> filter;
    // An "Append" button under the list.
    std::function<void()> append;
    // A remove button on each element.
    std::function<void(int index)> remove;
    std::function<void(int index)> renderElement;
    std::function<const char*(int index)> headerName;
    // Reordering by drag and drop: the element `from` was dropped on `to`, on its lower half when `below`.
    std::function<void(int from, int to, bool below)> move;
    float padding = 8.0f;
    float indent = 0.0f;
};

// A list under a collapsing header labelled with the translated `label`: each element framed, with a drag handle
// (or its header) to reorder it and a remove button. At most one removal and one move are applied per frame,
// after every element was drawn. True while the header is open. Main thread only, inside a UI frame.
bool RenderListEditor(const void* scope, const char* label, int count, const ListEditorOptions& options);

// Where an element taken out at `from` is put back when dropped on `to`: before it, or after it when `below`.
int ListMoveTarget(int from, int to, bool below);

} // namespace Tulm::Studio::IntegrationUI
