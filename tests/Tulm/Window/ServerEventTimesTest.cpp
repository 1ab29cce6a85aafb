// Input events restamped with the X server's times: a click read in one pass or across a slow frame keeps its
// length, events sent without a time and events of no input keep SDL's stamp, the clocks' gap comes from the event
// read soonest, and the times never run backwards.
#include "Tulm/Window/ServerEventTimes.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <vector>

using Tulm::ServerEventTimes;

namespace {

// One input event as the server stamped it and SDL read it: the raw event SDL hands on, then the event SDL makes.
struct Read {
    int rawType;
    uint32_t serverTime;
    uint32_t sdlType;
    uint32_t readAt;
};

// The times the made events get when one pass polls `reads`.
class Passes {
public:
    std::vector<uint32_t> pass(std::initializer_list<Read> reads) {
        for (const Read& r : reads) {
            SDL_SysWMmsg& msg = messages.emplace_back();
            msg = {};
            msg.subsystem = SDL_SYSWM_X11;
            msg.msg.x11.event.type = r.rawType;
            if (r.rawType == ButtonPress || r.rawType == ButtonRelease) {
                msg.msg.x11.event.xbutton.time = r.serverTime;
            } else if (r.rawType == KeyPress || r.rawType == KeyRelease) {
                msg.msg.x11.event.xkey.time = r.serverTime;
            } else if (r.rawType == MotionNotify) {
                msg.msg.x11.event.xmotion.time = r.serverTime;
            }
            SDL_Event raw{};
            raw.type = SDL_SYSWMEVENT;
            raw.syswm.timestamp = r.readAt;
            raw.syswm.msg = &msg;
            times.take(raw);
            SDL_Event made{};
            made.type = r.sdlType;
            made.common.timestamp = r.readAt;
            times.take(made);
        }
        std::vector<uint32_t> stamps;
        for (const SDL_Event& e : times.release()) {
            EXPECT_NE(e.type, uint32_t(SDL_SYSWMEVENT));
            stamps.push_back(e.common.timestamp);
        }
        return stamps;
    }

    ServerEventTimes times;

private:
    std::deque<SDL_SysWMmsg> messages;
};

using Stamps = std::vector<uint32_t>;

} // namespace

TEST(ServerEventTimes, AClickReadLateKeepsItsLength) {
    Passes p;
    // A motion read at once: SDL's clock runs 8,000 ms behind the server's.
    EXPECT_EQ(p.pass({{MotionNotify, 10000, SDL_MOUSEMOTION, 2000}}), Stamps{2000});
    // A 0.15 s click read 0.6 s late in one pass, then one read across two passes.
    EXPECT_EQ(p.pass({{ButtonPress, 15000, SDL_MOUSEBUTTONDOWN, 7600}, {ButtonRelease, 15150, SDL_MOUSEBUTTONUP, 7601}}),
              (Stamps{7000, 7150}));
    EXPECT_EQ(p.pass({{ButtonPress, 16000, SDL_MOUSEBUTTONDOWN, 8700}}), Stamps{8000});
    EXPECT_EQ(p.pass({{ButtonRelease, 16150, SDL_MOUSEBUTTONUP, 9400}}), Stamps{8150});
    // Keys the same way.
    EXPECT_EQ(p.pass({{KeyPress, 17300, SDL_KEYDOWN, 9800}}), Stamps{9300});
}

TEST(ServerEventTimes, AFirstPassReadLateStillKeepsItsClickLength) {
    // No event was read at once yet: the pass's latest event bounds the gap, and the pass's events share it.
    Passes p;
    EXPECT_EQ(p.pass({{ButtonPress, 5000, SDL_MOUSEBUTTONDOWN, 9001}, {ButtonRelease, 5150, SDL_MOUSEBUTTONUP, 9002}}),
              (Stamps{8852, 9002}));
}

TEST(ServerEventTimes, EventsWithoutATimeOrOfNoInputKeepSDLsStamp) {
    Passes p;
    p.pass({{MotionNotify, 10000, SDL_MOUSEMOTION, 2000}});
    // A release sent by a client (CurrentTime), a window event after a raw press, and an expose's made event.
    EXPECT_EQ(p.pass({{ButtonRelease, CurrentTime, SDL_MOUSEBUTTONUP, 3000},
                      {ButtonPress, 11000, SDL_WINDOWEVENT, 3500},
                      {Expose, 0, SDL_MOUSEBUTTONDOWN, 3600}}),
              (Stamps{3000, 3500, 3600}));
}

TEST(ServerEventTimes, TheGapComesFromTheEventReadSoonestAndTimesNeverRunBackwards) {
    Passes p;
    // Read late, so the gap is too large and SDL's stamps stand; a motion read at once gives the true gap, which
    // the key after it takes.
    EXPECT_EQ(p.pass({{ButtonPress, 10000, SDL_MOUSEBUTTONDOWN, 2500}}), Stamps{2500});
    EXPECT_EQ(p.pass({{MotionNotify, 10600, SDL_MOUSEMOTION, 2600}}), Stamps{2600});
    EXPECT_EQ(p.pass({{KeyPress, 10700, SDL_KEYDOWN, 3200}}), Stamps{2700});
    // An event carrying an older time (sent by a client) is not put before the one given already.
    EXPECT_EQ(p.pass({{KeyRelease, 10650, SDL_KEYUP, 3300}}), Stamps{2700});
    // Across the wrap of the server's 32-bit clock.
    Passes wrapped;
    EXPECT_EQ(wrapped.pass({{ButtonPress, 0xFFFFFF00u, SDL_MOUSEBUTTONDOWN, 500}}), Stamps{500});
    EXPECT_EQ(wrapped.pass({{ButtonRelease, 0x40u, SDL_MOUSEBUTTONUP, 900}}), Stamps{500 + 0x140});
}
