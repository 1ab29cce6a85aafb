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

// Frames collected one after another.
inline void append(std::vector<Tulm::Gesture>& all, const std::vector<Tulm::Gesture>& more) {
    all.insert(all.end(), more.begin(), more.end());
}

// Real input states built from scripted records, one frame at a time, fed to a gesture handler. Like a window,
// every frame first sends the pointer position stamped with the frame's time, `dt` after the frame before; a
// record without a time of its own happened at the frame's time.
struct Script {
    std::vector<Tulm::Gesture> frame(std::initializer_list<Tulm::InputRecord> records = {}) {
        return frame(std::vector<Tulm::InputRecord>(records));
    }
    std::vector<Tulm::Gesture> frame(const std::vector<Tulm::InputRecord>& records) {
        now += static_cast<uint32_t>(dt * 1000.0f + 0.5f);
        input.push(Tulm::InputRecord::makePosition(0.0f, 0.0f).at(now));
        for (const auto& r : records) {
            input.push(r);
        }
        handler.receive(screen, input.buildState(), dt);
        return handler.gestures;
    }
    // `frames` frames, each sent the timed records that happened by its time, as a window's event handler would:
    // an event made while a frame was being made reaches the next one.
    std::vector<Tulm::Gesture> play(const std::vector<Tulm::InputRecord>& timed, int frames) {
        std::vector<Tulm::Gesture> all;
        size_t next = 0;
        for (int i = 0; i < frames; ++i) {
            const uint32_t at = now + static_cast<uint32_t>(dt * 1000.0f + 0.5f);
            std::vector<Tulm::InputRecord> due;
            for (; next < timed.size() && static_cast<int32_t>(timed[next].time - at) <= 0; ++next) {
                due.push_back(timed[next]);
            }
            append(all, frame(due));
        }
        return all;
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
    // The time of the last frame, in event milliseconds.
    uint32_t now = 1000;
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
