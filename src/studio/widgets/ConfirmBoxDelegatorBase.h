#pragma once

#include <cstdint>

namespace Tulm::Studio {

// One modal question, option form or progress popup. The `ConfirmBoxManager` owns the box, draws it with its
// title, the body `onRender` draws and a Cancel and Confirm row, and hands it its result once through `onClose`.
// Every concrete class takes the id and the flags first in its constructor and ORs in flags of its own.
// Main thread only.
class ConfirmBoxDelegatorBase {
public:
    ConfirmBoxDelegatorBase(int32_t id, uint32_t flags) : id(id), flags(flags) {}
    virtual ~ConfirmBoxDelegatorBase() = default;
    ConfirmBoxDelegatorBase(const ConfirmBoxDelegatorBase&) = delete;
    ConfirmBoxDelegatorBase& operator=(const ConfirmBoxDelegatorBase&) = delete;

    virtual void onRender() = 0;
    // Once, with 1 (cancelled), 2 (confirmed) or 3 (failed).
    virtual void onClose(int result) = 0;
    virtual bool isConfirmable() { return true; }
    // Turns this frame's clicks into a result: 2 when Confirm was clicked (it wins over Cancel), 1 for Cancel,
    // untouched otherwise.
    virtual void resolveResult(int* result, bool confirmClicked, bool cancelClicked);
    virtual const char* title() = 0;
    virtual const char* icon() { return ""; }
    // Called on the box that replaces `earlier` when its class is opened again while `earlier` is registered:
    // the new box has the new opener's callback and arguments and takes over what the user already entered.
    virtual void keepStateOf(ConfirmBoxDelegatorBase& earlier) {}

    int32_t id;
    uint32_t flags;
};

} // namespace Tulm::Studio
