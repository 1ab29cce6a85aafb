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

// Letters, digits, Space and the punctuation of the main block: the keys that type. The keypad is left out, as
// without Num Lock its keys move the cursor.
bool isTypingKey(uint8_t code) {
    return (code >= 4 && code <= 39) || (code >= 44 && code <= 56) || code == 100;
}

// Held with a typing key, these make it a chord.
constexpr uint16_t kChordModifiers = InputBits::kCtrl | InputBits::kAlt | InputBits::kCmd;

constexpr uint16_t kButtons = InputBits::kLeftButton | InputBits::kRightButton | InputBits::kMiddleButton;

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
    controlChangedThisFrame = false;
    textThisFrame = false;
    pressedThisFrame = false;
    buttonsClearedThisFrame = 0;
    mousePlacedThisFrame = false;
    typing = textFieldNoted;
    textFieldNoted = false;
    releaseDeferred.reset();
    deferred.clear();

    batchInBuild = &batch;
    size_t next = 0;
    for (; next < batch.size(); ++next) {
        building = next;
        const Outcome outcome = apply(batch[next], next == 0);
        if (outcome == Outcome::WAIT) {
            break;
        }
        if (outcome == Outcome::DEFER) {
            deferred.push_back(batch[next]);
        }
    }
    batchInBuild = nullptr;
    if (next < batch.size() || !deferred.empty()) {
        std::lock_guard lock(queueMutex);
        std::deque<InputRecord>& later = queues[writer];
        // Deferred records came before the one that waits: they go first, each in its order.
        later.insert(later.begin(), batch.begin() + static_cast<std::ptrdiff_t>(next), batch.end());
        later.insert(later.begin(), deferred.begin(), deferred.end());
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
        return stamp(applyMask(record.data.mask, true, time), time);
    case InputRecord::CLEAR_MASK:
        return stamp(applyMask(record.data.mask, false, time), time);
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
    const bool pressed = key.phase == KeySlot::PRESSED;
    const bool modifier = isModifierKey(key.code);
    const bool control = !modifier && !(isTypingKey(key.code) && (!pressed || (state.mask & kChordModifiers) == 0));
    // What a text field makes of these keys is their text and the modifiers': their own state means nothing.
    const bool loose = typing && !control;
    if (releaseDeferred.test(key.code)) {
        // Another tap of the key whose release waits: the field has its character, the frame shows one tap.
        return loose ? Outcome::APPLIED : Outcome::WAIT;
    }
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
            if (!loose) {
                return Outcome::WAIT;
            }
            if (pressed) {
                return Outcome::APPLIED;
            }
            releaseDeferred.set(key.code);
            return Outcome::DEFER;
        }
        if (k.phase() <= key.phase) {
            if (control && textThisFrame) {
                return Outcome::WAIT;
            }
            k.state = static_cast<uint8_t>(key.phase | SlotState::CHANGED);
            controlChangedThisFrame |= control;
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
    if (pressed) {
        // While a field takes the typing, a typing key's press goes with its text.
        if ((control && textThisFrame) || (loose && !modifier && (controlChangedThisFrame || pressedThisFrame))) {
            return Outcome::WAIT;
        }
        freeSlot->code = key.code;
        freeSlot->state = KeySlot::PRESSED | SlotState::CHANGED;
        keyPressedThisFrame |= !modifier;
        controlChangedThisFrame |= control;
    }
    return Outcome::APPLIED;
}

// A press that the window translated while an earlier click's release still waited here comes as its bit alone,
// without the pointer record that paces it and says where it happened. It waits for the frame after that
// release, whose clear of the bit it would otherwise meet in one frame (the UI reads the bits once a frame and
// would see neither), and begins the mouse where the mouse's next record (its move or its release) puts it.
InputManager::Outcome InputManager::applyMask(uint16_t bits, bool set, uint32_t time) {
    const uint16_t buttons = bits & kButtons;
    if (!set) {
        buttonsClearedThisFrame |= static_cast<uint16_t>(buttons & state.mask);
        state.mask &= static_cast<uint16_t>(~bits);
        return Outcome::APPLIED;
    }
    const uint16_t pressing = buttons & static_cast<uint16_t>(~state.mask);
    if (pressing != 0) {
        if ((pressing & buttonsClearedThisFrame) != 0 || textThisFrame) {
            return Outcome::WAIT;
        }
        const InputRecord* next = nextMouseRecord();
        if ((state.mask & kButtons) == 0 && next && next->data.pointer.phase != PointerSlot::BEGAN && !mouseInUse()) {
            const InputRecord::Pointer begin{next->data.pointer.x, next->data.pointer.y, 0, PointerSlot::BEGAN};
            if (applyPointer(begin, false, time) == Outcome::WAIT) {
                return Outcome::WAIT;
            }
        }
        pressedThisFrame = true;
    }
    state.mask |= bits;
    return Outcome::APPLIED;
}

const InputRecord* InputManager::nextMouseRecord() const {
    for (size_t i = building + 1; batchInBuild && i < batchInBuild->size(); ++i) {
        const InputRecord& r = (*batchInBuild)[i];
        if (r.kind == InputRecord::POINTER && r.data.pointer.id == 0) {
            return &r;
        }
    }
    return nullptr;
}

bool InputManager::mouseInUse() const {
    for (const PointerSlot& p : state.pointers) {
        if (p.inUse() && p.id == 0) {
            return true;
        }
    }
    return false;
}

// A chord tapped within one slow frame (Ctrl down, Q down, Ctrl up, Q up) would otherwise show Q pressed with
// Ctrl already released, since the modifiers are one word for the whole frame: the plain key's action would run.
// Shift between typed characters only changes the characters, which carry it themselves.
InputManager::Outcome InputManager::applyModifiers(uint16_t modifiers) {
    const uint16_t bits = modifiers & InputBits::kAllModifiers;
    const uint16_t changed = (state.mask & InputBits::kAllModifiers) ^ bits;
    if (changed == 0) {
        return Outcome::APPLIED;
    }
    const bool betweenCharacters = typing && !controlChangedThisFrame && (changed & ~InputBits::kShift) == 0;
    if (keyPressedThisFrame && !betweenCharacters) {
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
    if (controlChangedThisFrame || pressedThisFrame) {
        return Outcome::WAIT;
    }
    for (auto& piece : state.text) {
        if (piece[0] == '\0') {
            std::memcpy(piece.data(), text, n);
            piece[n] = '\0';
            textThisFrame = true;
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
        if (pointer.phase == PointerSlot::BEGAN) {
            if (textThisFrame) {
                return Outcome::WAIT;
            }
            pressedThisFrame = true;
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
        if (textThisFrame) {
            return Outcome::WAIT;
        }
        pressedThisFrame = true;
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
