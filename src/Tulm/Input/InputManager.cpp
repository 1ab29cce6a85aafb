#include "Tulm/Input/InputManager.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Input/InputHandler.h"
#include "Tulm/Input/KeyCodes.h"

#include <algorithm>
#include <cstring>

namespace Tulm {

namespace {

// Left and right Ctrl, Shift, Alt and Super.
bool isModifierKey(uint8_t code) {
    return code >= 224 && code <= 231;
}

// Whether event time `a` comes after `b` on SDL's millisecond clock, which wraps after 49 days.
bool later(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) > 0;
}

} // namespace

void InputManager::push(const InputRecord& record) {
    std::lock_guard lock(queueMutex);
    queues[writer].push_back(record);
}

InputHandler* InputManager::addHandler(InputHandler* handler) {
    std::lock_guard lock(handlerMutex);
    handlers.push_back(handler);
    handlersChanged = true;
    return handler;
}

void InputManager::removeHandler(InputHandler* handler) {
    std::lock_guard lock(handlerMutex);
    auto it = std::find(handlers.begin(), handlers.end(), handler);
    if (it != handlers.end()) {
        handlers.erase(it);
        handlersChanged = true;
    }
}

void InputManager::sort() {
    std::lock_guard lock(handlerMutex);
    std::stable_sort(handlers.begin(), handlers.end(),
                     [](const InputHandler* a, const InputHandler* b) { return a->order < b->order; });
    // A sort after the first delivery must reach the working copy too.
    handlersChanged = true;
}

void InputManager::update(float dt) {
    const InputState snapshot = buildState();
    {
        std::lock_guard lock(handlerMutex);
        if (handlersChanged) {
            workingHandlers = handlers;
            handlersChanged = false;
        }
        delivery.assign(workingHandlers.begin(), workingHandlers.end());
    }
    uint32_t above = 0;
    for (size_t i = delivery.size(); i-- > 0;) {
        InputHandler* handler = delivery[i];
        if (!handler->handleInput(snapshot, above, dt)) {
            break;
        }
        above |= handler->flags;
    }
}

const InputState& InputManager::buildState() {
    uint8_t reading;
    {
        std::lock_guard lock(queueMutex);
        reading = writer;
        writer ^= 1;
        queues[writer].clear();
    }
    // Writers only touch the other queue now, so this one is read without the lock.
    std::deque<InputRecord>& batch = queues[reading];

    advance();
    keyPressedThisFrame = false;
    mousePlacedThisFrame = false;

    size_t applied = 0;
    for (; applied < batch.size(); ++applied) {
        if (apply(batch[applied], applied == 0) == Outcome::WAIT) {
            break;
        }
    }
    if (applied < batch.size()) {
        std::lock_guard lock(queueMutex);
        queues[writer].insert(queues[writer].begin(), batch.begin() + static_cast<std::ptrdiff_t>(applied),
                              batch.end());
    }
    batch.clear();
    return state;
}

void InputManager::advance() {
    for (KeySlot& k : state.keys) {
        switch (k.phase()) {
        case KeySlot::PRESSED:
            k.state = KeySlot::HELD;
            break;
        case KeySlot::RELEASED:
            k = KeySlot{};
            break;
        default:
            k.state &= static_cast<uint8_t>(~SlotState::CHANGED);
        }
    }
    for (PointerSlot& p : state.pointers) {
        switch (p.phase()) {
        case PointerSlot::BEGAN:
        case PointerSlot::MOVED:
            p.state = PointerSlot::DOWN;
            break;
        case PointerSlot::ENDED:
            p = PointerSlot{};
            break;
        default:
            p.state &= static_cast<uint8_t>(~SlotState::CHANGED);
        }
    }
    for (auto& piece : state.text) {
        piece.fill('\0');
    }
    state.wheel = {0.0f, 0.0f};
    state.frameFlags = 0;
}

InputManager::Outcome InputManager::apply(const InputRecord& record, bool first) {
    // A record without a time happened no earlier than what the state has seen.
    const uint32_t time = record.time != 0 ? record.time : state.time;
    switch (record.kind) {
    case InputRecord::KEY:
        return stamp(applyKey(record.data.key, first), time);
    case InputRecord::POSITION:
        // Read when the window took its events, after the press or release this frame shows.
        if (!mousePlacedThisFrame) {
            state.position = {record.data.position.x, record.data.position.y};
        }
        break;
    case InputRecord::POINTER:
        return stamp(applyPointer(record.data.pointer, first, time), time);
    case InputRecord::WHEEL:
        state.wheel.dx += record.data.wheel.dx;
        state.wheel.dy += record.data.wheel.dy;
        break;
    case InputRecord::TEXT:
        return stamp(applyText(record.data.text), time);
    case InputRecord::SET_MASK:
        state.mask |= record.data.mask;
        break;
    case InputRecord::CLEAR_MASK:
        state.mask &= static_cast<uint16_t>(~record.data.mask);
        break;
    case InputRecord::MODIFIERS:
        return stamp(applyModifiers(record.data.mask), time);
    default:
        break;
    }
    return stamp(Outcome::APPLIED, time);
}

InputManager::Outcome InputManager::stamp(Outcome outcome, uint32_t time) {
    if (outcome == Outcome::APPLIED && later(time, state.time)) {
        state.time = time;
    }
    return outcome;
}

// A record that waits for a free slot while it heads the queue can never apply: after the frame's advance every
// slot of a full table is held, and only records behind it could free one. It is dropped there, otherwise the
// whole queue would stop for good.
InputManager::Outcome InputManager::applyKey(const InputRecord::Key& key, bool first) {
    KeySlot* freeSlot = nullptr;
    for (KeySlot& k : state.keys) {
        if (!k.inUse()) {
            if (!freeSlot) {
                freeSlot = &k;
            }
            continue;
        }
        if (k.code != key.code) {
            continue;
        }
        if (k.changed()) {
            return Outcome::WAIT;
        }
        if (k.phase() <= key.phase) {
            k.state = static_cast<uint8_t>(key.phase | SlotState::CHANGED);
        }
        return Outcome::APPLIED;
    }
    if (!freeSlot) {
        if (first) {
            Logger::debug("InputManager::buildState() -> key table full, record dropped : {}", key.code);
            return Outcome::APPLIED;
        }
        return Outcome::WAIT;
    }
    if (key.phase == KeySlot::PRESSED) {
        freeSlot->code = key.code;
        freeSlot->state = KeySlot::PRESSED | SlotState::CHANGED;
        keyPressedThisFrame |= !isModifierKey(key.code);
    }
    return Outcome::APPLIED;
}

// A chord tapped within one slow frame (Ctrl down, Q down, Ctrl up, Q up) would otherwise show Q pressed with
// Ctrl already released, since the modifiers are one word for the whole frame: the plain key's action would run.
InputManager::Outcome InputManager::applyModifiers(uint16_t modifiers) {
    const uint16_t bits = modifiers & InputBits::kAllModifiers;
    if ((state.mask & InputBits::kAllModifiers) == bits) {
        return Outcome::APPLIED;
    }
    if (keyPressedThisFrame) {
        return Outcome::WAIT;
    }
    state.mask = static_cast<uint16_t>((state.mask & ~InputBits::kAllModifiers) | bits);
    return Outcome::APPLIED;
}

// Text typed faster than a frame fills the frame's pieces; the rest waits for the next frame rather than being lost.
InputManager::Outcome InputManager::applyText(const char* text) {
    // Bounded copy: a record filled by hand need not carry its terminating NUL.
    const size_t n = strnlen(text, InputRecord::TEXT_BYTES);
    if (n == 0) {
        return Outcome::APPLIED;
    }
    for (auto& piece : state.text) {
        if (piece[0] == '\0') {
            std::memcpy(piece.data(), text, n);
            piece[n] = '\0';
            return Outcome::APPLIED;
        }
    }
    return Outcome::WAIT;
}

InputManager::Outcome InputManager::applyPointer(const InputRecord::Pointer& pointer, bool first, uint32_t time) {
    size_t inUse = 0;
    PointerSlot* found = nullptr;
    PointerSlot* freeSlot = nullptr;
    for (PointerSlot& p : state.pointers) {
        if (!p.inUse()) {
            if (!freeSlot) {
                freeSlot = &p;
            }
            continue;
        }
        ++inUse;
        if (!found && p.id == pointer.id) {
            found = &p;
        }
    }
    if (found) {
        const uint8_t s = found->phase();
        if (pointer.phase == PointerSlot::BEGAN && s == PointerSlot::ENDED) {
            if (found->changed()) {
                return Outcome::WAIT;
            }
        } else if (s > pointer.phase) {
            return Outcome::APPLIED;
        } else if (found->changed() && s != PointerSlot::MOVED) {
            return Outcome::WAIT;
        }
        found->x = pointer.x;
        found->y = pointer.y;
        found->time = time;
        found->state = static_cast<uint8_t>(pointer.phase | SlotState::CHANGED);
        if (pointer.phase == PointerSlot::ENDED && inUse == 1) {
            state.frameFlags |= InputState::LAST_UP;
        }
        placeMouse(pointer);
        return Outcome::APPLIED;
    }
    if (!freeSlot) {
        if (first) {
            Logger::debug("InputManager::buildState() -> pointer table full, record dropped : {}", pointer.id);
            return Outcome::APPLIED;
        }
        return Outcome::WAIT;
    }
    if (pointer.phase == PointerSlot::BEGAN) {
        freeSlot->x = pointer.x;
        freeSlot->y = pointer.y;
        freeSlot->id = pointer.id;
        freeSlot->time = time;
        freeSlot->state = PointerSlot::BEGAN | SlotState::CHANGED;
        if (inUse == 0) {
            state.frameFlags |= InputState::FIRST_DOWN;
        }
        placeMouse(pointer);
    }
    return Outcome::APPLIED;
}

void InputManager::placeMouse(const InputRecord::Pointer& pointer) {
    // The mouse is pointer 0; its moves leave the position to the window's, which is newer.
    if (pointer.id == 0 && (pointer.phase == PointerSlot::BEGAN || pointer.phase == PointerSlot::ENDED)) {
        state.position = {pointer.x, pointer.y};
        mousePlacedThisFrame = true;
    }
}

size_t InputManager::handlerCount() {
    std::lock_guard<std::mutex> lock(handlerMutex);
    return handlers.size();
}

bool InputManager::hasHandler(const InputHandler* handler) {
    std::lock_guard<std::mutex> lock(handlerMutex);
    return std::find(handlers.begin(), handlers.end(), handler) != handlers.end();
}

} // namespace Tulm
