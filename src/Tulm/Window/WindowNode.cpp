/*
 * Binds a screen to a layout and keeps the pair in step with the window whose layout tree holds
 * it. Membership follows the layout: entering a tree gives the node and those below it a window, a
 * place in that window's node list and input handlers for their screens, and detaching takes all
 * three away. Resizing, skipping and closing go through replaceable callbacks; the first two have
 * defaults, while closing without one answers false. The destructor detaches first, then has the
 * context destroy the screen.
 */
#include "Tulm/Window/WindowNode.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Input/InputManager.h"
#include "Tulm/Scene/Screen.h"
#include "Tulm/Window/Layout.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowManager.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace Tulm {

namespace {

// Null for null; a layout without a parent is its own top, which detach relies on to recognise the
// subtree it has cut off.
Layout* topmost(Layout* layout) {
    while (layout && layout->parent) {
        layout = layout->parent;
    }
    return layout;
}

// The window whose layout tree `tree` is, among the windows of `manager`.
Window* owningWindow(WindowManager* manager, const LayoutTree* tree) {
    if (!manager || !tree) {
        return nullptr;
    }
    for (Window* window : manager->windows()) {
        if (window->layoutTree() == tree) {
            return window;
        }
    }
    return nullptr;
}

} // namespace

WindowNode::WindowNode(Window* window, Screen* screen) {
    if (screen) {
        screen_ = screen->getShareRoot();
    } else if (window) {
        // An engine object: the context deletes it should the node never do so.
        screen_ = new Screen(window->manager()->context());
    }
    if (screen_) {
        screen_->setWindowNode(this);
    }
    layout_ = std::make_unique<Layout>();
    layout_->owner = this;
    registerResize({});
    if (window) {
        // Comes after the screen and the resize callback are set, since entering the tree
        // registers the screen's handlers and notifyResize needs both.
        setParentLayout(window->rootLayout());
        // The screen has its viewport before the first frame.
        int w = 0, h = 0;
        window->getSize(w, h);
        window->getDrawableSize(w, h);
        window->layoutTree()->layout(float(w), float(h));
        notifyResize();
    }
}

WindowNode::~WindowNode() {
    // Must run while screen_ is still set: registerScreens returns early without a screen and
    // would leave its handlers in the input manager.
    detach();
    if (screen_) {
        Screen* screen = screen_;
        screen_ = nullptr;
        screen->setWindowNode(nullptr);
        screen->getContext()->destroy(screen);
    }
    layout_.reset();
    resize = nullptr;
    close = nullptr;
    skip = nullptr;
}

void WindowNode::registerResize(std::function<void(WindowNode*)> callback) {
    if (callback) {
        resize = std::move(callback);
        return;
    }
    // A kept projection (-1): the camera's projection stays as it is.
    resize = [](WindowNode* node) {
        if (node->screen_) {
            const Layout::Rect& r = node->layout_->rect;
            node->screen_->setViewport(Screen::Rect{r.x, r.y, r.w, r.h}, Screen::Projection{});
        }
    };
}

void WindowNode::notifyResize() {
    if (resize) {
        resize(this);
    }
}

void WindowNode::registerSkip(std::function<bool(WindowNode*)> predicate) {
    if (predicate) {
        skip = std::move(predicate);
        return;
    }
    // Skip while the screen's change signature stays what it was at the last call. Node ids are never reused, so
    // one table serves every node.
    skip = [](WindowNode* node) {
        static std::unordered_map<int32_t, uint32_t> seen;
        const uint32_t current = node->screen_ ? node->screen_->changeSignature() : 0;
        // A new entry starts at 0. Signatures 7, 7, 8 on successive calls therefore give false,
        // true, false, while a node without a screen counts as 0 and is skipped from its first
        // call.
        uint32_t& last = seen[node->nodeId];
        const bool same = last == current;
        last = current;
        return same;
    };
}

// Not a pure query: the default predicate stores the signature it reads, so a second call with no
// change in between answers true.
bool WindowNode::shouldSkip() {
    return skip ? skip(this) : false;
}

void WindowNode::registerClose(std::function<bool(WindowNode*)> callback) {
    close = std::move(callback);
}

bool WindowNode::notifyClose() {
    return close ? close(this) : false;
}

void WindowNode::setInputOrder(uint32_t order) {
    if (screen_) {
        screen_->order = order;
    }
}

uint32_t WindowNode::inputOrder() const {
    return screen_ ? screen_->order : 0;
}

// The old screen is unlinked but not destroyed, and the destructor then deals only with the new
// one. Unlinking comes first so that passing the same screen again still ends with it linked to
// this node.
void WindowNode::setScreen(Screen* screen) {
    if (screen_) {
        screen_->setWindowNode(nullptr);
    }
    screen_ = screen ? screen->getShareRoot() : nullptr;
    if (screen_) {
        screen_->setWindowNode(this);
    }
}

InputManager* WindowNode::inputManager() const {
    return window_ ? window_->inputManager() : nullptr;
}

void WindowNode::registerScreens(bool add) {
    if (!window_ || !screen_) {
        return;
    }
    InputManager* input = window_->inputManager();
    for (Screen* member : std::vector<Screen*>(screen_->groupScreens())) {
        if (add) {
            input->addHandler(member);
        } else {
            input->removeHandler(member);
        }
    }
}

void WindowNode::setParentLayout(Layout* parent) {
    if (!parent) {
        detach();
        return;
    }
    if (!parent->tree) {
        detach();
        layout_->setParent(parent);
        return;
    }
    // Moving within one window only changes the parent; the node list and input handlers stay as
    // they are.
    if (window_ && window_->layoutTree() == parent->tree) {
        layout_->setParent(parent);
        return;
    }

    detach();
    layout_->setParent(parent);
    // Enter the whole subtree into the new tree, collecting the nodes whose layouts lie in it.
    std::vector<WindowNode*> moved;
    std::deque<Layout*> queue{layout_.get()};
    while (!queue.empty()) {
        Layout* layout = queue.front();
        queue.pop_front();
        // The queue yields a parent before its children, so each layout sets its parent again
        // after that parent has been through this step.
        layout->setParent(layout->parent);
        if (layout->owner) {
            moved.push_back(layout->owner);
        }
        queue.insert(queue.end(), layout->children.begin(), layout->children.end());
    }
    WindowManager* manager = nullptr;
    if (screen_) {
        manager = screen_->getContext()->getWindowManager();
    } else if (window_) {
        manager = window_->manager();
    }
    Window* target = owningWindow(manager, parent->tree);
    // When no listed window has this tree, the layouts stay linked but the nodes get no window and
    // no handlers.
    if (!target) {
        return;
    }
    for (WindowNode* node : moved) {
        // Set before registerScreens, which finds the input manager through window_.
        node->window_ = target;
        target->windowNodes().push_back(node);
        node->registerScreens(true);
    }
}

void WindowNode::detach() {
    layout_->detachFromTree();
    layout_->setParent(nullptr);
    if (!window_) {
        return;
    }
    Window* window = window_;
    // Walks a copy because the loop erases from the window's own list.
    for (WindowNode* node : std::vector<WindowNode*>(window->windowNodes())) {
        // With A cut from the root, A and its child B both have A as their top and leave the
        // window; a sibling C still leads to the root and stays.
        if (topmost(node->layout_.get()) != layout_.get()) {
            continue;
        }
        node->registerScreens(false);
        auto& list = window->windowNodes();
        list.erase(std::remove(list.begin(), list.end(), node), list.end());
        node->window_ = nullptr;
    }
}

} // namespace Tulm
