#include "Tulm/Input/InputManager.h"

#include "Tulm/Input/InputHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tulm::InputRecord;
using Tulm::InputState;
using Tulm::KeySlot;
using Tulm::PointerSlot;

// What one key or pointer looks like after a frame's build. Phase 0: no slot in use holds it.
struct SlotCheck {
    enum What { KEY, POINTER } what;
    int id;
    uint8_t phase;
    float x = NAN;
    float y = NAN;
};

struct Frame {
    std::vector<InputRecord> records;
    std::vector<SlotCheck> checks;
    int frameFlags = -1; // -1: not checked
};

struct StateCase {
    std::string name;
    std::vector<Frame> frames;
};

// Keeps test names short in CTest's listing.
void PrintTo(const StateCase& c, std::ostream* os) {
    *os << c.name;
}

InputRecord key(uint8_t code, uint8_t phase) {
    return InputRecord::makeKey(code, phase);
}
InputRecord ptr(int8_t id, uint8_t phase, float x, float y) {
    return InputRecord::makePointer(x, y, id, phase);
}

std::vector<InputRecord> pressKeys(int from, int to) {
    std::vector<InputRecord> out;
    for (int c = from; c < to; ++c) {
        out.push_back(key(static_cast<uint8_t>(c), KeySlot::PRESSED));
    }
    return out;
}

std::vector<InputRecord> beginPointers(int from, int to) {
    std::vector<InputRecord> out;
    for (int id = from; id < to; ++id) {
        out.push_back(ptr(static_cast<int8_t>(id), PointerSlot::BEGAN, float(id), 0.0f));
    }
    return out;
}

const KeySlot* findKey(const InputState& s, int code) {
    for (const auto& k : s.keys) {
        if (k.inUse() && k.code == code) {
            return &k;
        }
    }
    return nullptr;
}

const PointerSlot* findPointer(const InputState& s, int id) {
    for (const auto& p : s.pointers) {
        if (p.inUse() && p.id == id) {
            return &p;
        }
    }
    return nullptr;
}

const std::vector<StateCase>& stateCases() {
    using K = SlotCheck;
    static const std::vector<StateCase> cases = {
        {"KeyPressAndReleaseInOneFrameTakeTwoFrames",
         {{{key(40, 1), key(40, 3)}, {{K::KEY, 40, KeySlot::PRESSED}}},
          {{}, {{K::KEY, 40, KeySlot::RELEASED}}},
          {{}, {{K::KEY, 40, 0}}}}},
        {"BeganMovedMovedSplitOverTwoFrames",
         {{{ptr(3, 1, 1, 1), ptr(3, 3, 5, 5), ptr(3, 3, 9, 7)}, {{K::POINTER, 3, PointerSlot::BEGAN, 1, 1}}, 1},
          {{}, {{K::POINTER, 3, PointerSlot::MOVED, 9, 7}}, 0},
          {{}, {{K::POINTER, 3, PointerSlot::DOWN, 9, 7}}, 0}}},
        {"MouseClickInOneFrame",
         {{{InputRecord::makeSetMask(1), ptr(0, 1, 10, 20), InputRecord::makeClearMask(1), ptr(0, 4, 10, 20)},
           {{K::POINTER, 0, PointerSlot::BEGAN, 10, 20}},
           InputState::FIRST_DOWN},
          {{}, {{K::POINTER, 0, PointerSlot::ENDED, 10, 20}}, InputState::LAST_UP},
          {{}, {{K::POINTER, 0, 0}}, 0}}},
        {"MovesAfterEndCollapseAndEndInTheSameFrame",
         {{{ptr(0, 1, 0, 0)}, {{K::POINTER, 0, PointerSlot::BEGAN}}},
          {{ptr(0, 3, 4, 4), ptr(0, 3, 6, 6), ptr(0, 4, 8, 8)},
           {{K::POINTER, 0, PointerSlot::ENDED, 8, 8}},
           InputState::LAST_UP}}},
        {"PressOfHeldKeyAndMoveOfUnknownPointerAreIgnored",
         {{{key(7, 1)}, {{K::KEY, 7, KeySlot::PRESSED}}},
          {{key(7, 1), ptr(5, 3, 1, 1), key(8, 1)},
           {{K::KEY, 7, KeySlot::HELD}, {K::POINTER, 5, 0}, {K::KEY, 8, KeySlot::PRESSED}}}}},
        {"ReleaseOfUnknownKeyIsIgnored", {{{key(9, 3), key(10, 1)}, {{K::KEY, 9, 0}, {K::KEY, 10, 1}}}}},
        {"PressAgainAfterEndWaitsForTheNextFrame",
         {{{ptr(0, 1, 0, 0)}, {}},
          {{ptr(0, 4, 1, 1), ptr(0, 1, 2, 2)}, {{K::POINTER, 0, PointerSlot::ENDED, 1, 1}}, InputState::LAST_UP},
          {{}, {{K::POINTER, 0, PointerSlot::BEGAN, 2, 2}}, InputState::FIRST_DOWN}}},
        // The last record does not fit until key 0's slot is freed by the frame after its release.
        {"FullKeyTableMakesRecordsWait",
         {{pressKeys(0, 16), {{K::KEY, 15, KeySlot::PRESSED}}},
          {{key(0, 3), key(99, 1)}, {{K::KEY, 0, KeySlot::RELEASED}, {K::KEY, 99, 0}}},
          {{}, {{K::KEY, 0, 0}, {K::KEY, 99, KeySlot::PRESSED}}}}},
        {"FullPointerTableMakesRecordsWait",
         {{beginPointers(0, 16), {{K::POINTER, 15, PointerSlot::BEGAN}}},
          {{ptr(0, 4, 0, 0), ptr(99, 1, 0, 0), ptr(99, 4, 0, 0)},
           {{K::POINTER, 0, PointerSlot::ENDED}, {K::POINTER, 99, 0}}},
          {{}, {{K::POINTER, 0, 0}, {K::POINTER, 99, PointerSlot::BEGAN}}},
          {{}, {{K::POINTER, 99, PointerSlot::ENDED}}}}},
        // Waiting at the head of the queue, the press could only be helped by the release behind it: it is
        // dropped so that the release and everything after it still arrive.
        {"FullKeyTableAtTheHeadDropsThePress",
         {{pressKeys(0, 16), {}},
          {{key(99, 1), key(0, 3)}, {{K::KEY, 99, 0}, {K::KEY, 0, KeySlot::RELEASED}}},
          {{}, {{K::KEY, 0, 0}, {K::KEY, 99, 0}}}}},
        {"RecordsBehindAWaitingRecordKeepTheirOrder",
         {{{key(1, 1), key(1, 3), key(2, 1)}, {{K::KEY, 1, KeySlot::PRESSED}, {K::KEY, 2, 0}}},
          {{}, {{K::KEY, 1, KeySlot::RELEASED}, {K::KEY, 2, KeySlot::PRESSED}}}}},
    };
    return cases;
}

class InputStateTable : public ::testing::TestWithParam<StateCase> {};

TEST_P(InputStateTable, FramesSeeTheExpectedSlots) {
    Tulm::InputManager manager;
    const StateCase& c = GetParam();
    for (size_t f = 0; f < c.frames.size(); ++f) {
        const Frame& frame = c.frames[f];
        for (const auto& r : frame.records) {
            manager.push(r);
        }
        const InputState& s = manager.buildState();
        SCOPED_TRACE("frame " + std::to_string(f));
        for (const SlotCheck& check : frame.checks) {
            SCOPED_TRACE("id " + std::to_string(check.id));
            if (check.what == SlotCheck::KEY) {
                const KeySlot* k = findKey(s, check.id);
                ASSERT_EQ(k ? k->phase() : 0, check.phase);
            } else {
                const PointerSlot* p = findPointer(s, check.id);
                ASSERT_EQ(p ? p->phase() : 0, check.phase);
                if (p && !std::isnan(check.x)) {
                    EXPECT_EQ(p->x, check.x);
                    EXPECT_EQ(p->y, check.y);
                }
            }
        }
        if (frame.frameFlags >= 0) {
            EXPECT_EQ(s.frameFlags, static_cast<uint32_t>(frame.frameFlags));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InputManager, InputStateTable, ::testing::ValuesIn(stateCases()),
                         [](const auto& info) { return info.param.name; });

TEST(InputManager, NeutralStateAndPerFrameFields) {
    Tulm::InputManager manager;
    EXPECT_EQ(manager.getState().position.x, InputState::NO_POSITION);
    EXPECT_EQ(manager.getState().position.y, InputState::NO_POSITION);

    manager.push(InputRecord::makePosition(3, 4));
    manager.push(InputRecord::makeWheel(1, -2));
    manager.push(InputRecord::makeWheel(0.5f, 1));
    manager.push(InputRecord::makeSetMask(0x1 | 0x88));
    manager.push(InputRecord::makeClearMask(0x8));
    const InputState& s = manager.buildState();
    EXPECT_EQ(s.position.x, 3);
    EXPECT_EQ(s.position.y, 4);
    EXPECT_EQ(s.wheel.dx, 1.5f);
    EXPECT_EQ(s.wheel.dy, -1.0f);
    EXPECT_EQ(s.mask, 0x81);

    // Position and mask carry over; the wheel is per frame.
    const InputState& next = manager.buildState();
    EXPECT_EQ(next.position.x, 3);
    EXPECT_EQ(next.mask, 0x81);
    EXPECT_EQ(next.wheel.dx, 0);
    EXPECT_EQ(next.wheel.dy, 0);
}

TEST(InputManager, TextPiecesAreBoundedAndTextBeyondSixteenWaitsForTheNextFrame) {
    // Cut before a character that would not fit whole: "abcde" + a two-byte "é" is 7 bytes, a third byte would
    // split the next one.
    EXPECT_STREQ(InputRecord::makeText("abcde\xc3\xa9\xc3\xa9").data.text, "abcde\xc3\xa9");
    EXPECT_STREQ(InputRecord::makeText("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac").data.text, "\xe2\x82\xac\xe2\x82\xac");

    Tulm::InputManager manager;
    for (int i = 0; i < 17; ++i) {
        manager.push(InputRecord::makeText(std::to_string(i).c_str()));
    }
    // A record filled by hand without its NUL is still copied as at most 7 bytes.
    InputRecord raw = InputRecord::makeText("");
    std::memset(raw.data.text, 'x', sizeof(raw.data.text));
    Tulm::InputManager other;
    other.push(raw);

    const InputState& s = manager.buildState();
    for (int i = 0; i < 16; ++i) {
        EXPECT_STREQ(s.text[i].data(), std::to_string(i).c_str());
    }
    EXPECT_STREQ(other.buildState().text[0].data(), "xxxxxxx");
    // Typing faster than a frame loses nothing: the seventeenth piece comes with the next frame.
    const InputState& next = manager.buildState();
    EXPECT_STREQ(next.text[0].data(), "16");
    EXPECT_STREQ(next.text[1].data(), "");
    EXPECT_STREQ(manager.buildState().text[0].data(), "");
}

// The frame that shows the mouse's press or release shows the pointer where the button went down or up, though the
// window's position of that frame (sent first, read after the events) is already where the moves led.
TEST(InputManager, TheMousesPressAndReleaseFramesShowThePointerWhereTheyHappened) {
    const auto pos = [](float x, float y) { return InputRecord::makePosition(x, y); };
    struct Step {
        std::vector<InputRecord> records;
        float x, y; // the frame's position
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"press and moves in one frame",
         {{{pos(90, 50), ptr(0, 1, 10, 20), InputRecord::makeSetMask(1), ptr(0, 3, 50, 40), ptr(0, 3, 90, 50)}, 10, 20},
          {{pos(90, 50)}, 90, 50}}},
        {"release and a move away in one frame",
         {{{pos(10, 20), ptr(0, 1, 10, 20), InputRecord::makeSetMask(1)}, 10, 20},
          {{pos(300, 5), ptr(0, 3, 60, 70), ptr(0, 4, 60, 70), InputRecord::makeClearMask(1)}, 60, 70},
          {{pos(300, 5)}, 300, 5}}},
        {"press again after a release in one frame waits with its place",
         {{{pos(1, 1), ptr(0, 1, 1, 1)}, 1, 1},
          {{pos(9, 9), ptr(0, 4, 4, 4), ptr(0, 1, 7, 7)}, 4, 4},
          {{pos(9, 9)}, 7, 7},
          {{pos(9, 9)}, 9, 9}}},
        {"a touch leaves the position to the window",
         {{{pos(5, 6), ptr(3, 1, 100, 100), ptr(3, 4, 100, 100)}, 5, 6}}},
        {"moves alone leave it to the window",
         {{{pos(0, 0), ptr(0, 1, 0, 0)}, 0, 0}, {{pos(33, 44), ptr(0, 3, 30, 40)}, 33, 44}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tulm::InputManager manager;
        for (size_t f = 0; f < c.steps.size(); ++f) {
            for (const InputRecord& r : c.steps[f].records) {
                manager.push(r);
            }
            const InputState& s = manager.buildState();
            EXPECT_EQ(s.position.x, c.steps[f].x) << "frame " << f;
            EXPECT_EQ(s.position.y, c.steps[f].y) << "frame " << f;
        }
    }
}

// A tap of a key as the window sends it: the key and the modifiers with it, its text, its release.
std::vector<InputRecord> tapRecords(uint8_t code, const char* text, uint16_t modifiers = 0) {
    std::vector<InputRecord> out{key(code, KeySlot::PRESSED), InputRecord::makeModifiers(modifiers)};
    if (text) {
        out.push_back(InputRecord::makeText(text));
    }
    out.push_back(key(code, KeySlot::RELEASED));
    out.push_back(InputRecord::makeModifiers(modifiers));
    return out;
}

// What each frame shows of a typist's records pushed at once: its text, and the keys pressed in it.
std::vector<std::string> typingFrames(const std::vector<InputRecord>& records, bool field, int frames) {
    Tulm::InputManager manager;
    for (const InputRecord& r : records) {
        manager.push(r);
    }
    std::vector<std::string> seen;
    for (int f = 0; f < frames; ++f) {
        if (field) {
            manager.noteTextField();
        }
        const InputState& s = manager.buildState();
        std::string frame;
        for (const auto& piece : s.text) {
            frame += piece.data();
        }
        frame += "|";
        for (const KeySlot& k : s.keys) {
            if (k.phase() == KeySlot::PRESSED) {
                frame += k.code == 42    ? std::string("<BS>")
                         : k.code == 225 ? "<S>"
                                         : std::string(1, char('a' + k.code - 4));
            }
        }
        seen.push_back(frame);
    }
    return seen;
}

// While a text field takes the keyboard, a run of taps crowds one frame: each key pressed once, its release in the
// next frame, a second tap of a key joining the first; Shift changes between the characters. A control key keeps
// a frame apart from the text before and after it, its release too. Without a field every tap has its frame.
TEST(InputManager, WhileAFieldTakesTheKeyboardARunOfTypingCrowdsOneFrame) {
    std::vector<InputRecord> records;
    const auto add = [&records](std::vector<InputRecord> more) {
        records.insert(records.end(), more.begin(), more.end());
    };
    add(tapRecords(4, "a"));
    add({key(225, KeySlot::PRESSED), InputRecord::makeModifiers(0x220)});
    add(tapRecords(5, "B", 0x220));
    add({key(225, KeySlot::RELEASED), InputRecord::makeModifiers(0)});
    add(tapRecords(4, "a"));
    add(tapRecords(42, nullptr));
    add(tapRecords(6, "c"));
    EXPECT_EQ(typingFrames(records, true, 5), (std::vector<std::string>{"aBa|a<S>b", "|<BS>", "|", "c|c", "|"}));
    // Without a field the key's press may come a frame before its text, which stays clear of the control key.
    EXPECT_EQ(typingFrames(records, false, 8),
              (std::vector<std::string>{"a|a", "B|<S>b", "a|a", "|<BS>", "|c", "c|", "|", "|"}));

    // A chord after text keeps a frame apart: the UI drops the characters of a frame that has Ctrl held.
    records.clear();
    add(tapRecords(4, "a"));
    add({key(224, KeySlot::PRESSED), InputRecord::makeModifiers(0x88)});
    add(tapRecords(29, nullptr, 0x88));
    add({key(224, KeySlot::RELEASED), InputRecord::makeModifiers(0)});
    Tulm::InputManager manager;
    for (const InputRecord& r : records) {
        manager.push(r);
    }
    manager.noteTextField();
    const InputState& first = manager.buildState();
    EXPECT_STREQ(first.text[0].data(), "a");
    EXPECT_EQ(first.mask, 0);
    manager.noteTextField();
    const InputState& second = manager.buildState();
    EXPECT_EQ(second.mask, 0x88);
    ASSERT_NE(findKey(second, 29), nullptr);
    EXPECT_EQ(findKey(second, 29)->phase(), KeySlot::PRESSED);
}

// A click's press and release take two frames; a second click polled in the first click's second frame is
// translated as though the button were still held (the state shows it so), which gives its press as the bit
// alone. It still shows as a press of its own, in the frame after the first release, where it happened.
TEST(InputManager, APressTranslatedWhileAReleaseWaitedBeginsTheMouseWhereItHappened) {
    Tulm::InputManager manager;
    manager.push(ptr(0, PointerSlot::BEGAN, 10, 10));
    manager.push(InputRecord::makeSetMask(1));
    manager.push(ptr(0, PointerSlot::ENDED, 10, 10));
    manager.push(InputRecord::makeClearMask(1));
    const InputState& first = manager.buildState();
    EXPECT_EQ(first.mask, 1);
    // The second click, as the window translates it while the state holds the button.
    manager.push(InputRecord::makePosition(50, 60));
    manager.push(InputRecord::makeSetMask(1));
    manager.push(ptr(0, PointerSlot::ENDED, 50, 60));
    manager.push(InputRecord::makeClearMask(1));
    struct Seen {
        uint16_t mask;
        uint8_t phase;
        float x, y;
    };
    std::vector<Seen> frames;
    for (int f = 0; f < 4; ++f) {
        const InputState& s = manager.buildState();
        const PointerSlot* p = findPointer(s, 0);
        frames.push_back({s.mask, p ? p->phase() : uint8_t(0), s.position.x, s.position.y});
    }
    const Seen expected[] = {{0, PointerSlot::ENDED, 10, 10},
                             {1, PointerSlot::BEGAN, 50, 60},
                             {0, PointerSlot::ENDED, 50, 60},
                             {0, 0, 50, 60}};
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(frames[f].mask, expected[f].mask);
        EXPECT_EQ(frames[f].phase, expected[f].phase);
        EXPECT_EQ(frames[f].x, expected[f].x);
        EXPECT_EQ(frames[f].y, expected[f].y);
    }
}

// Records its calls and answers as told.
class FakeHandler : public Tulm::InputHandler {
public:
    FakeHandler(std::string name, uint32_t order, uint32_t setFlags, bool result, std::vector<std::string>& log,
                std::vector<uint32_t>& aboves)
        : name(std::move(name)), setFlags(setFlags), result(result), log(log), aboves(aboves) {
        this->order = order;
    }
    bool contains(float, float) const override { return true; }
    bool handleInput(const InputState&, uint32_t above, float) override {
        log.push_back(name);
        aboves.push_back(above);
        flags = setFlags;
        if (onCall) {
            onCall();
        }
        return result;
    }

    std::string name;
    uint32_t setFlags;
    bool result;
    std::vector<std::string>& log;
    std::vector<uint32_t>& aboves;
    std::function<void()> onCall;
};

TEST(InputManager, HandlersHighestOrderFirstWithAboveAccumulatedUntilFalse) {
    std::vector<std::string> log;
    std::vector<uint32_t> aboves;
    FakeHandler low("low", 1, 0x100, true, log, aboves);
    FakeHandler stop("stop", 3, 0x8, false, log, aboves);
    FakeHandler mid("mid", 5, 0x2, true, log, aboves);
    FakeHandler top("top", 0xFFFFFFFFu, 0x4, true, log, aboves);

    Tulm::InputManager manager;
    for (auto* h : {&mid, &top, &low, &stop}) {
        manager.addHandler(h);
    }
    manager.sort();
    manager.update(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"top", "mid", "stop"}));
    EXPECT_EQ(aboves, (std::vector<uint32_t>{0, 0x4, 0x6}));

    // Without the stopping handler, the last one sees every flag above it.
    log.clear();
    aboves.clear();
    manager.removeHandler(&stop);
    manager.update(0.016f);
    EXPECT_EQ(log, (std::vector<std::string>{"top", "mid", "low"}));
    EXPECT_EQ(aboves.back(), 0x6u);
}

TEST(InputManager, HandlerAddedDuringDeliveryJoinsAtTheNextFrame) {
    std::vector<std::string> log;
    std::vector<uint32_t> aboves;
    FakeHandler first("first", 1, 0, true, log, aboves);
    FakeHandler later("later", 0, 0, true, log, aboves);
    Tulm::InputManager manager;
    manager.addHandler(&first);
    first.onCall = [&] {
        if (log.size() == 1) {
            manager.addHandler(&later);
        }
    };
    manager.update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    manager.update(0.0f);
    // Appended last, so it is called first until the next sort.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "later", "first"}));
}

TEST(InputManager, PushFromSeveralThreadsLosesNothing) {
    Tulm::InputManager manager;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                manager.push(InputRecord::makeWheel(1, 0));
            }
        });
    }
    float total = 0;
    // Build while the writers push: every record lands in exactly one frame.
    for (int frame = 0; frame < 50; ++frame) {
        total += manager.buildState().wheel.dx;
    }
    for (auto& t : threads) {
        t.join();
    }
    total += manager.buildState().wheel.dx;
    EXPECT_EQ(total, 4000.0f);
}

} // namespace
