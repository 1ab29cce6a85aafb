#pragma once

#include "Tulm/Input/GestureHandler.h"
#include "Tulm/Input/InputHandler.h"
#include "Tulm/Input/InputManager.h"

#include <initializer_list>
#include <vector>

namespace GestureScript {

// A screen stand-in that holds the pointer capture unless told otherwise.
class Screen : public Tulm::InputHandler {
public:
    Screen() { flags = CAPTURE; }
    bool contains(float, float) const override { return true; }
    bool handleInput(const Tulm::InputState&, uint32_t, float) override { return true; }
};

inline Tulm::InputRecord down(int id, float x, float y) {
    return Tulm::InputRecord::makePointer(x, y, static_cast<int8_t>(id), Tulm::PointerSlot::BEGAN);
}
inline Tulm::InputRecord move(int id, float x, float y) {
    return Tulm::InputRecord::makePointer(x, y, static_cast<int8_t>(id), Tulm::PointerSlot::MOVED);
}
inline Tulm::InputRecord up(int id, float x, float y) {
    return Tulm::InputRecord::makePointer(x, y, static_cast<int8_t>(id), Tulm::PointerSlot::ENDED);
}

// Real input states built from scripted records, one frame at a time, fed to a gesture handler.
struct Script {
    std::vector<Tulm::Gesture> frame(std::initializer_list<Tulm::InputRecord> records = {}) {
        return frame(std::vector<Tulm::InputRecord>(records));
    }
    std::vector<Tulm::Gesture> frame(const std::vector<Tulm::InputRecord>& records) {
        for (const auto& r : records) {
            input.push(r);
        }
        handler.receive(screen, input.buildState(), dt);
        return handler.gestures;
    }
    // Every record of `frames` empty frames.
    std::vector<Tulm::Gesture> idle(int frames) {
        std::vector<Tulm::Gesture> all;
        for (int i = 0; i < frames; ++i) {
            auto g = frame();
            all.insert(all.end(), g.begin(), g.end());
        }
        return all;
    }

    float dt = 0.03f;
    Tulm::InputManager input;
    Tulm::GestureHandler handler;
    Screen screen;
};

inline int countOf(const std::vector<Tulm::Gesture>& gestures, uint16_t type) {
    int n = 0;
    for (const auto& g : gestures) {
        n += g.type == type ? 1 : 0;
    }
    return n;
}

} // namespace GestureScript
