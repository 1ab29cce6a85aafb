#include "Tulm/Window/WindowNode.h"

#include "Tulm/Context.h"
#include "Tulm/InputManager.h"
#include "Tulm/Layout.h"
#include "Tulm/Screen.h"
#include "Tulm/Window/Window.h"
#include "Tulm/Window/WindowManager.h"

#include <algorithm>

namespace Tulm {

namespace {

Layout* topmost(Layout* layout) {
    while (layout && layout->parent) {
        layout = layout->parent;
    }
    return layout;
}

} // namespace

WindowNode::WindowNode(Window* window, Screen* screen) {
    if (screen) {
        screen_ = screen;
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
        attach(window, window->rootLayout());
        int w = 0, h = 0;
        window->getSize(w, h);
        window->getDrawableSize(w, h);
        window->layoutTree()->layout(float(w), float(h));
        notifyResize();
    }
}

WindowNode::~WindowNode() {
    detach();
    if (screen_) {
        screen_->setWindowNode(nullptr);
        screen_->getContext()->destroy(screen_);
        screen_ = nullptr;
    }
    layout_.reset();
}

void WindowNode::registerResize(std::function<void(WindowNode*)> callback) {
    if (callback) {
        resize = std::move(callback);
        return;
    }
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
    skip = std::move(predicate);
}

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

void WindowNode::setParentLayout(Layout* parent) {
    if (!parent) {
        detach();
        return;
    }
    Window* target = nullptr;
    if (WindowManager* manager = screen_ ? screen_->getContext()->getWindowManager() : nullptr) {
        Layout* root = topmost(parent);
        for (Window* window : manager->windows()) {
            if (window->rootLayout() == root) {
                target = window;
                break;
            }
        }
    }
    attach(target, parent);
}

void WindowNode::attach(Window* window, Layout* parent) {
    detach();
    layout_->parent = parent;
    if (parent) {
        parent->children.push_back(layout_.get());
    }
    if (!window) {
        return;
    }
    window_ = window;
    window->windowNodes().push_back(this);
    if (screen_) {
        window->inputManager()->addHandler(screen_);
    }
}

void WindowNode::detach() {
    if (Layout* parent = layout_ ? layout_->parent : nullptr) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), layout_.get()), siblings.end());
        layout_->parent = nullptr;
    }
    if (!window_) {
        return;
    }
    if (screen_) {
        window_->inputManager()->removeHandler(screen_);
    }
    auto& list = window_->windowNodes();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    window_ = nullptr;
}

} // namespace Tulm
