#include "Tulm/Window/ServerEventTimes.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

namespace Tulm {

namespace {

// Whether `a` comes after `b` on a millisecond clock that wraps after 49 days.
bool later(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) > 0;
}

bool isInputEvent(uint32_t type) {
    switch (type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING:
        return true;
    default:
        return false;
    }
}

// The server's time of a raw input event; 0 for other events and for those a client sent without one.
uint32_t rawTime(const SDL_SysWMmsg* msg) {
    if (!msg || msg->subsystem != SDL_SYSWM_X11) {
        return 0;
    }
    const XEvent& raw = msg->msg.x11.event;
    switch (raw.type) {
    case ButtonPress:
    case ButtonRelease:
        return uint32_t(raw.xbutton.time);
    case MotionNotify:
        return uint32_t(raw.xmotion.time);
    case KeyPress:
    case KeyRelease:
        return uint32_t(raw.xkey.time);
    default:
        return 0;
    }
}

} // namespace

void ServerEventTimes::enable() {
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void ServerEventTimes::take(const SDL_Event& event) {
    if (event.type == SDL_SYSWMEVENT) {
        // The message lives only until the next poll: its time is read now.
        serverTime = rawTime(event.syswm.msg);
        return;
    }
    const uint32_t time = isInputEvent(event.type) ? serverTime : 0;
    if (time != 0) {
        const int64_t gap = static_cast<int32_t>(event.common.timestamp - time);
        if (!calibrated || gap < offset) {
            offset = gap;
            calibrated = true;
        }
    }
    held.push_back({event, time});
}

const std::vector<SDL_Event>& ServerEventTimes::release() {
    released.clear();
    for (Held& h : held) {
        SDL_Event& event = h.event;
        if (h.serverTime != 0) {
            uint32_t time = h.serverTime + static_cast<uint32_t>(offset);
            if (later(time, event.common.timestamp)) {
                time = event.common.timestamp;
            }
            if (given && later(lastGiven, time)) {
                time = lastGiven;
            }
            event.common.timestamp = time;
            lastGiven = time;
            given = true;
        }
        released.push_back(event);
    }
    held.clear();
    return released;
}

} // namespace Tulm
