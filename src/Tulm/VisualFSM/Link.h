#pragma once

#include <cstdint>
#include <tuple>

namespace Tulm::VisualFSM {

// Where a transition runs: from output pin `fromPin` (0, 1, 2, ...) of state `prevState` to the input pin of
// state `nextState`. The model, the node canvas, the commands and the JSON share it, and with it the canvas pin
// ids: a state id shifted left by 16 bits OR the pin's low 16 bits, the input pin being 0x8001, which reads back
// as the signed 16-bit -32767.
struct Link {
    static constexpr int32_t kInputPin = -32767;

    int32_t prevState = 0;
    int32_t fromPin = 0;
    int32_t nextState = 0;
    int32_t toPin = 0;

    bool operator==(const Link&) const = default;

    // Only a connected link joins two states: it is drawn, kept in the FSM's ordered map and written.
    bool isConnected() const { return prevState != -1 && nextState != -1 && fromPin >= 0 && toPin < 0; }
    int32_t fromPinId() const;
    int32_t toPinId() const;
    // The link between the two pins, in the order given.
    static Link fromPinIds(int32_t from, int32_t to);
};

// The canvas id of pin `pin` of state `state`.
inline int32_t pinId(int32_t state, int32_t pin) {
    return int32_t((uint32_t(state) << 16) | (uint32_t(pin) & 0xFFFFu));
}
inline int32_t pinState(int32_t id) {
    return id >> 16;
}
inline int32_t pinIndex(int32_t id) {
    return int16_t(uint16_t(uint32_t(id) & 0xFFFFu));
}
// An input pin has bit 15 of its low half set; output pins are 0 and up.
inline bool isInputPin(int32_t id) {
    return (uint32_t(id) & 0x8000u) != 0;
}

inline int32_t Link::fromPinId() const {
    return pinId(prevState, fromPin);
}
inline int32_t Link::toPinId() const {
    return pinId(nextState, toPin);
}
inline Link Link::fromPinIds(int32_t from, int32_t to) {
    return Link{pinState(from), pinIndex(from), pinState(to), pinIndex(to)};
}

// The order of an FSM's transitions, which is also their drawing and writing order.
struct LinkOrder {
    bool operator()(const Link& a, const Link& b) const {
        return std::tie(a.prevState, a.nextState, a.fromPin, a.toPin) <
               std::tie(b.prevState, b.nextState, b.fromPin, b.toPin);
    }
};

// The order of a state's connected transitions: by output pin first, so a state's outgoing pins come in order.
struct PinOrder {
    bool operator()(const Link& a, const Link& b) const {
        return std::tie(a.prevState, a.fromPin, a.nextState, a.toPin) <
               std::tie(b.prevState, b.fromPin, b.nextState, b.toPin);
    }
};

} // namespace Tulm::VisualFSM
