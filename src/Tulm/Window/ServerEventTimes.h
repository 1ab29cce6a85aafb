#pragma once

#include <cstdint>
#include <vector>

#include <SDL2/SDL_events.h>

namespace Tulm {

// Input events on the X server's clock. SDL stamps an event with its own clock when it reads the event from the
// server, which on a slow frame comes long after the press or release: a short click whose press and release are
// read together, or a frame apart, looks like no click or a long press. The server stamps each input event as it
// happens, and SDL hands the raw event on as a window-system event just before the events it makes of it; those take
// the server's time, brought onto SDL's clock by the smallest gap between the two clocks seen so far, the events of
// one pass all by the same gap. Main thread only.
class ServerEventTimes {
public:
    // Lets SDL hand on the raw events (SDL's event loop starts with them off).
    static void enable();

    // One event as SDL gave it: a window-system event's time (if it is an input event's) is noted for the events
    // made of it, and the event itself is dropped; any other event is held for `release`.
    void take(const SDL_Event& event);
    // The events held since the last call, in order, input events with their server times on SDL's clock (never
    // later than SDL's own stamp, nor earlier than the event before); valid until the next call.
    const std::vector<SDL_Event>& release();

private:
    struct Held {
        SDL_Event event;
        uint32_t serverTime;
    };
    std::vector<Held> held;
    std::vector<SDL_Event> released;
    uint32_t serverTime = 0;
    bool calibrated = false;
    // SDL's clock minus the server's, the smallest seen (modulo 2^32).
    int64_t offset = 0;
    uint32_t lastGiven = 0;
    bool given = false;
};

} // namespace Tulm
