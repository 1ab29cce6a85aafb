#pragma once

#include "studio/widgets/ConfirmBoxDelegatorBase.h"
#include "studio/widgets/ConfirmBoxFlags.h"

#include <tsl/robin_map.h>

#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Tulm::Studio {

// Owns every open confirm box, at most one per delegator class (the id is a function of the class), draws them
// once per frame before the menu bar and the tool windows, and removes a box once it has its result. Boxes may
// open or replace boxes from their own callbacks while a pass runs. Main thread only.
class ConfirmBoxManager {
public:
    using Registry = tsl::robin_map<int32_t, std::unique_ptr<ConfirmBoxDelegatorBase>>;

    static ConfirmBoxManager& instance();

    // The id every box of class T carries.
    template <typename T> static int32_t idOf() { return static_cast<int32_t>(typeid(T).hash_code()); }

    // Opens a box of class T with the opener's arguments. When a box of T is still registered (showing, or hidden
    // by a later popup), a new box with these arguments takes its place and keeps its entered state, so the
    // answer reaches this opener and not an earlier one.
    template <typename T, typename... Args> T* open(Args&&... args) {
        return openWithId<T>(idOf<T>(), std::forward<Args>(args)...);
    }
    // The same under an id the caller chooses (a constant per kind of box), for boxes whose class serves several
    // kinds; `find` tells whether one is registered already.
    template <typename T, typename... Args> T* openWithId(int32_t id, Args&&... args) {
        auto made = std::make_unique<T>(id, static_cast<uint32_t>(OpenRequest), std::forward<Args>(args)...);
        T* box = made.get();
        install(id, std::move(made));
        return box;
    }

    void renderAll();
    void render(ConfirmBoxDelegatorBase* delegator);

    ConfirmBoxDelegatorBase* find(int32_t id) const;
    // Takes a box away without its callback (what it was opened for is gone); false when none has the id.
    bool dismiss(int32_t id);
    bool empty() const { return registry.empty(); }
    size_t size() const { return registry.size(); }
    // Drops every box without calling it (process end, tests).
    void clear();

    ConfirmBoxManager();
    ~ConfirmBoxManager();
    ConfirmBoxManager(const ConfirmBoxManager&) = delete;
    ConfirmBoxManager& operator=(const ConfirmBoxManager&) = delete;

private:
    void install(int32_t id, std::unique_ptr<ConfirmBoxDelegatorBase> made);

    Registry registry;
    // Boxes replaced while a pass runs: one of them may be the box whose callback is running.
    std::vector<std::unique_ptr<ConfirmBoxDelegatorBase>> replaced;
    int passDepth = 0;
};

// The body width of a box with these flags.
float ConfirmBoxWidth(uint32_t flags);

} // namespace Tulm::Studio
