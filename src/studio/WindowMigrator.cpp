/*
 * Keeps a list of window descriptors and, on each `render` call, draws those hosted by the given
 * screen. Callers leave dock, position and focus requests on a descriptor; `applyRequests` turns
 * them into next-window calls just before the window's callback runs, then clears them. A menu
 * click works in two parts: the open-state callback hears of it at once, while the host change is
 * queued through `post` and made by `runTasks` at the start of a later `render`. The mutex guards
 * the task queue alone.
 */
#include "studio/WindowMigrator.h"

#include "studio/DockLayout.h"
#include "studio/GlobalContext.h"
#include "studio/TranslatedLabel.h"
#include "studio/document/ScratchText.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

void WindowMigrator::Descriptor::setLabel(const char* text, size_t length) {
    label.assign(text ? text : "", text ? length : 0);
    // The hash starts over at "###", so "Log###log" and "Journal###log" share one id and a changed
    // title does not affect what `find` matches.
    id = ImHashStr(label.c_str(), label.size(), 0);
}

void WindowMigrator::Descriptor::setRenderCallback(RenderCallback callback, int64_t value) {
    renderCallback = std::move(callback);
    userValue = value;
}

void WindowMigrator::Descriptor::requestPosition(int32_t kind, float x, float y) {
    // The first request stands until `applyRequests` clears it, unless `replace` is set;
    // `setDockId` follows the same rule.
    if (positionKind != 0 && !replace) {
        return;
    }
    positionKind = kind;
    position[0] = x;
    position[1] = y;
}

void WindowMigrator::Descriptor::setDockId(uint32_t value) {
    if (dockId != kNoDock && !replace) {
        return;
    }
    dockId = value;
}

bool WindowMigrator::Descriptor::isOpen() const {
    if (!hostScreen) {
        return false;
    }
    return !openState || openState(nullptr);
}

WindowMigrator& WindowMigrator::instance() {
    static WindowMigrator migrator;
    return migrator;
}

void WindowMigrator::init(Context* context) { context_ = context; }

WindowMigrator::Descriptor* WindowMigrator::registerWindow(RenderCallback render, const std::string& label,
                                                           DockTargetCallback dockTarget,
                                                           OpenStateCallback openState) {
    auto window = std::make_unique<Descriptor>();
    window->setLabel(label.data(), label.size());
    window->setRenderCallback(std::move(render), 0);
    window->dockTarget = std::move(dockTarget);
    window->openState = std::move(openState);
    window->hostScreen = GlobalContext::Instance()->uiScreen;
    windows_.push_back(std::move(window));
    // The descriptor sits on the heap, so this pointer survives growth of `windows_` and is valid
    // until `reset`.
    return windows_.back().get();
}

void WindowMigrator::addHostScreen(UI::ScreenUI* screen) {
    if (screen && std::find(hosts_.begin(), hosts_.end(), screen) == hosts_.end()) {
        hosts_.push_back(screen);
    }
}

void WindowMigrator::removeHostScreen(UI::ScreenUI* screen) { std::erase(hosts_, screen); }

void WindowMigrator::post(std::function<void()> task) {
    std::lock_guard lock(tasksMutex_);
    tasks_.push_back(std::move(task));
}

void WindowMigrator::runTasks() {
    std::vector<std::function<void()>> due;
    {
        // Swapping under the lock and running outside it lets a task call `post` without deadlock;
        // what it posts waits for the next pass.
        std::lock_guard lock(tasksMutex_);
        due.swap(tasks_);
    }
    for (auto& task : due) {
        task();
    }
}

WindowMigrator::Descriptor* WindowMigrator::find(const std::string& windowId) const {
    // Length 0 makes the hash read up to the terminating null. If two windows share an id, the one
    // registered first is found.
    const uint32_t id = ImHashStr(("###" + windowId).c_str(), 0, 0);
    for (const auto& window : windows_) {
        if (window->id == id) {
            return window.get();
        }
    }
    return nullptr;
}

void WindowMigrator::reset() {
    windows_.clear();
    hosts_.clear();
    refreshed_ = false;
    // Tasks queued by the menu hold raw descriptor pointers, so they have to go together with the
    // windows.
    std::lock_guard lock(tasksMutex_);
    tasks_.clear();
}

void WindowMigrator::applyRequests(Descriptor& window) {
    DockLayout* layout = GlobalContext::Instance()->dockLayout.get();
    if (window.dockId != Descriptor::kNoDock) {
        if (layout) {
            layout->setNextWindowDock(window.dockId, false);
        }
        window.dockId = Descriptor::kNoDock;
    }
    if (window.positionKind != 0) {
        ImVec2 at(window.position[0], window.position[1]);
        // Kind 3 is an offset from the mouse: (10, 20) with the mouse at (300, 200) gives (310,
        // 220).
        if (window.positionKind == 3) {
            at = ImVec2(ImGui::GetIO().MousePos.x + at.x, ImGui::GetIO().MousePos.y + at.y);
        }
        // A relative request needs the window's own position, known only inside it: treat it as absolute.
        ImGui::SetNextWindowPos(at);
        if (layout) {
            layout->setNextWindowDock(0, false);
        }
        window.positionKind = 0;
    }
    if (window.focus) {
        ImGui::SetNextWindowFocus();
        window.focus = false;
    }
}

void WindowMigrator::render(UI::ScreenUI* screen) {
    runTasks();
    if (!refreshed_) {
        refreshed_ = true;
        for (const auto& window : windows_) {
            if (window->dockTarget) {
                if (auto dock = window->dockTarget()) {
                    // Runs on the first `render` only, and again after `reset`. Without `replace`,
                    // a dock id requested earlier is still pending here and outranks the window's
                    // default target.
                    window->setDockId(*dock);
                }
            }
        }
    }
    // Collected before any callback runs, so a callback may register windows or change hosts
    // without disturbing the loop; such changes show from the next call.
    std::vector<Descriptor*> drawn;
    for (const auto& window : windows_) {
        if (window->hostScreen && window->hostScreen == screen) {
            drawn.push_back(window.get());
        }
    }
    for (Descriptor* window : drawn) {
        applyRequests(*window);
        if (window->renderCallback) {
            window->renderCallback(screen, window->userValue);
        }
    }
}

void WindowMigrator::renderMenuItems() {
    int index = 0;
    for (const auto& owned : windows_) {
        Descriptor* window = owned.get();
        const std::string& shown = window->name.empty() ? window->label : window->name;
        char* label = ScratchText::next();
        std::snprintf(label, ScratchText::Capacity, "%s###menu.windows.migrator", TranslatedText(shown.c_str()));
        bool open = window->isOpen();
        // Every entry carries the same key; the index scope keeps their ids apart.
        ImGui::PushID(index++);
        const bool toggled = ImGui::MenuItem(label, nullptr, &open);
        ImGui::PopID();
        if (!toggled) {
            continue;
        }
        if (window->openState) {
            window->openState(&open);
        }
        // The host changes outside the menu loop. Closing only clears the host: the descriptor
        // stays registered and keeps its menu entry.
        post([window, open] {
            GlobalContext* global = GlobalContext::Instance();
            if (!open) {
                window->hostScreen = nullptr;
                return;
            }
            std::optional<uint32_t> dock;
            if (window->dockTarget) {
                dock = window->dockTarget();
            }
            if (dock) {
                window->setDockId(*dock);
            } else {
                // Without a dock target the window opens at the left edge, just below the menu
                // bar.
                window->requestPosition(1, 0.0f, static_cast<float>(static_cast<int>(global->menuBarHeight)));
            }
            window->hostScreen = global->uiScreen;
        });
    }
}

} // namespace Tulm::Studio::IntegrationUI
