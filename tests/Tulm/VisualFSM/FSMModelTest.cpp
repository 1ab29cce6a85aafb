// The state-machine model: triggers, flags, the FSM's indexes, copies and the project's current machine.
#include "FSMShowcase.h"

#include "Tulm/VisualFSM/EditorCatalog.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/FlagRegistry.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"
#include "Tulm/VisualFSM/Triggers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Tulm::VisualFSM;

namespace {

// The target pin is fixed to the input pin because a link that ends elsewhere joins no states;
// callers vary only the states and the output pin.
Link link(int32_t from, int32_t pin, int32_t to) {
    return Link{from, pin, to, Link::kInputPin};
}

// One row per spelling. "auto" is turned into "Wait For Seconds" with index 0, while
// "wait_for_seconds" keeps its spelling and still has index 0. A spelling that neither map knows,
// such as "on tapped", is held unchanged and has index -1.
struct TriggerCase {
    const char* created;    // the name a transition is made with
    const char* held;       // the name it holds afterwards
    int32_t index;          // its trigger index
};

// A transition made with each name: the creation map, then the lookup map behind the trigger index.
const TriggerCase kTriggers[] = {
    {"auto", "Wait For Seconds", 0},
    {"wait_for_seconds", "wait_for_seconds", 0},
    {"Wait For Seconds", "Wait For Seconds", 0},
    {"check_flags", "Check Flags", 1},
    {"beginning", "Beginning", 2},
    {"entering_rendering_range", "Entered Rendering Range", 3},
    {"entering_action_range", "Entered Action Range", 4},
    {"entering_custom_range", "Entered Custom Range", 5},
    {"exiting_rendering_range", "Exited Rendering Range", 6},
    {"exiting_action_range", "Exited Action Range", 7},
    {"exiting_custom_range", "Exited Custom Range", 8},
    {"on_tapped", "On Tapped", 9},
    {"On Untapped", "On Untapped", 10},
    {"invalid", "invalid", -1},
    {"", "", -1},
    {"on tapped", "on tapped", -1},
    {"ON_TAPPED", "ON_TAPPED", -1},
};

} // namespace

// One machine serves all rows although each transition uses the same link: a replaced transition
// stays alive under its own id, so the pointer checked in each round is valid. States 1 and 2 are
// never created, so validity here rests on the trigger and its flag terms, not on the link's ends.
TEST(Triggers, NamesAndIndexesAsOneTable) {
    FSMProject project;
    FSM* fsm = project.createFSM("m", Uuid{}, -1);
    // Incremented before use, so the 17 rows take the ids 201 to 217 and none repeats.
    int32_t id = 200;
    for (const TriggerCase& c : kTriggers) {
        SCOPED_TRACE(c.created);
        Transition* t = fsm->addTransition(c.created, Uuid{}, ++id, link(1, 0, 2), nullptr);
        EXPECT_EQ(t->name, c.held);
        EXPECT_EQ(triggerIndex(t->name), c.index);
        // A new "Check Flags" transition's one term names "-", which is no flag.
        EXPECT_EQ(t->isInvalid(), c.index == -1 || t->name == kTriggerCheckFlags);
    }
    // The catalog's list is the index order.
    EXPECT_STREQ(EditorCatalog::instance().triggers[size_t(triggerIndex("on_untapped"))], "On Untapped");
}

// Two orders are at work: names() is sorted without regard to case, while a bit is given by the
// order of adding. The two agree only when names are added already sorted.
TEST(FlagRegistry, MatchesInAnyCaseAndNumbersInAlphabeticalOrder) {
    FlagRegistry flags;
    EXPECT_TRUE(flags.add("Door"));
    EXPECT_FALSE(flags.add("DOOR"));
    EXPECT_FALSE(flags.add("door"));
    EXPECT_TRUE(flags.add("Alarm"));
    EXPECT_TRUE(flags.add(""));
    EXPECT_TRUE(flags.add("doorbell"));
    EXPECT_TRUE(flags.contains("aLaRm"));
    // The empty name and a proper prefix come first; the first spelling stays.
    EXPECT_EQ(flags.names(), (std::vector<std::string>{"", "Alarm", "Door", "doorbell"}));
    // Door was added first and so holds 1, though Alarm sorts before it. Alarm holds 2, not 8,
    // because the refused "DOOR" and "door" used up no bit.
    EXPECT_EQ(flags.bit("Door"), 1);
    EXPECT_EQ(flags.bit("Alarm"), 2);

    // Read back from the names, as the JSON stores them, the bits follow the names' order.
    FlagRegistry read;
    read.addAll(flags.names());
    EXPECT_EQ(read.bit(""), 1);
    EXPECT_EQ(read.bit("alarm"), 2);
    // Door held 1 in the first registry and holds 4 here, so a bit is not stable across saving and
    // loading; only the name identifies a flag.
    EXPECT_EQ(read.bit("door"), 4);
    EXPECT_EQ(read.bit("DOORBELL"), 8);

    EXPECT_TRUE(read.remove("ALARM"));
    EXPECT_FALSE(read.remove("Alarm"));
    // An absent name gives 0, a value that no flag with a bit of its own can have.
    EXPECT_EQ(read.bit("Alarm"), 0);
}

TEST(FlagRegistry, BitsRunOutAfterThirtyTwoFlags) {
    FlagRegistry flags;
    // Names run from flag100 to flag133, so the number minus 100 is the position in the order of
    // adding.
    for (int i = 0; i < 34; ++i) {
        EXPECT_TRUE(flags.add("flag" + std::to_string(100 + i)));
    }
    // flag131 is the 32nd flag and gets 1 << 31, the sign bit, so the expected value is negative
    // as an int32_t.
    EXPECT_EQ(flags.bit("flag131"), int32_t(0x80000000u));
    // The 33rd flag is accepted and counted but has no bit. A result of 0 therefore does not prove
    // that a name is absent; contains() answers that.
    EXPECT_EQ(flags.bit("flag132"), 0);
    EXPECT_EQ(flags.size(), 34u);
}

TEST(FSM, SecondTransitionOnOneLinkReplacesTheFirstInBothIndexes) {
    FSMProject project;
    FSM* fsm = project.createFSM("m", Uuid{}, -1);
    State* a = fsm->addState("a", Uuid{}, 101, nullptr);
    State* b = fsm->addState("b", Uuid{}, 102, nullptr);
    Transition* first = fsm->addTransition("beginning", Uuid{}, 103, link(101, 0, 102), nullptr);
    Transition* second = fsm->addTransition("on_tapped", Uuid{}, 104, link(101, 0, 102), nullptr);

    ASSERT_EQ(fsm->transitions.size(), 1u);
    EXPECT_EQ(fsm->transitions.begin()->second, second);
    // A transition is entered in the connected set of both its states, so a replacement has to be
    // carried out at the source and at the target.
    for (State* state : {a, b}) {
        ASSERT_EQ(state->connected.size(), 1u);
        EXPECT_EQ(*state->connected.begin(), second);
    }
    // Replacement touches the link index and the connected sets only. The first transition still
    // exists and is reachable by id.
    EXPECT_EQ(fsm->find(103), first);
    EXPECT_EQ(fsm->findTransitionAtOutput(101, 0), second);
    EXPECT_EQ(fsm->findTransition(101, 102), second);

    // Taking the first out leaves the second's entries alone.
    fsm->detachTransition(first);
    // Both transitions have the link 101, 0, 102, so detaching must check that an entry really
    // points to the detached one. Erasing by link alone would drop the second.
    EXPECT_EQ(fsm->findTransition(101, 102), second);
    EXPECT_EQ(a->connected.size(), 1u);
}

TEST(FSM, LinksThatJoinNoTwoStatesStayInTheIdIndexOnly) {
    FSMProject project;
    FSM* fsm = project.createFSM("m", Uuid{}, -1);
    State* a = fsm->addState("a", Uuid{}, 101, nullptr);
    fsm->addState("b", Uuid{}, 102, nullptr);
    // Four ways to fail, in order: no source state, no target state, a source pin that is the
    // input pin, and a target pin that is not.
    const Link unconnected[] = {{-1, 0, 102, Link::kInputPin}, {101, 0, -1, Link::kInputPin},
                                {101, Link::kInputPin, 102, Link::kInputPin}, {101, 0, 102, 0}};
    int32_t id = 110;
    for (const Link& l : unconnected) {
        Transition* t = fsm->addTransition("beginning", Uuid{}, ++id, l, nullptr);
        EXPECT_EQ(fsm->find(id), t);
    }
    EXPECT_TRUE(fsm->transitions.empty());
    EXPECT_TRUE(a->connected.empty());
}

TEST(FSM, FindsTheTransitionAtAnOutputPin) {
    FSMProject project;
    FSM* fsm = project.createFSM("m", Uuid{}, -1);
    for (int32_t id : {101, 102, 103}) {
        fsm->addState("s", Uuid{}, id, nullptr);
    }
    // An empty name matches no trigger, yet the transition is indexed like any other: the lookups
    // depend on the link, not on validity.
    Transition* zero = fsm->addTransition("", Uuid{}, 104, link(101, 0, 102), nullptr);
    Transition* two = fsm->addTransition("", Uuid{}, 105, link(101, 2, 103), nullptr);
    Transition* incoming = fsm->addTransition("", Uuid{}, 106, link(103, 0, 101), nullptr);
    EXPECT_EQ(fsm->findTransitionAtOutput(101, 0), zero);
    EXPECT_EQ(fsm->findTransitionAtOutput(101, 1), nullptr);
    EXPECT_EQ(fsm->findTransitionAtOutput(101, 2), two);
    // Found from 103, where it starts. State 101 has it in its connected set too, but asking for
    // an output of 101 does not return it.
    EXPECT_EQ(fsm->findTransitionAtOutput(103, 0), incoming);
    EXPECT_EQ(fsm->findTransitionAtOutput(104, 0), nullptr); // a transition's id, not a state's
    // This lookup ignores the pin, so it finds the transition on pin 2. Direction does count: 102
    // to 101 gives null although 101 to 102 exists.
    EXPECT_EQ(fsm->findTransition(101, 103), two);
    EXPECT_EQ(fsm->findTransition(102, 101), nullptr);
    // The state's set comes in output-pin order: what the node draws as its pins.
    std::vector<Transition*> order(fsm->findState(101)->connected.begin(), fsm->findState(101)->connected.end());
    // The incoming transition is last although its own output pin is 0, so the pin number alone
    // does not decide the order.
    EXPECT_EQ(order, (std::vector<Transition*>{zero, two, incoming}));
}

TEST(FSM, CopyKeepsIdsInitialStateAndIncrementalUnderNewUuids) {
    FSMProject project;
    FSMProject other;
    // The copy resolves flags in the target project's registry. Without Door there, the copied
    // flag check would name no flag and count as invalid.
    other.flags.add("Door");
    FSM* source = project.createFSM("source", Uuid{}, -1);
    State* a = showcase::state(*source, 101, "a", 1, 10, 20, {showcase::runnable(Runnable::SetFlag, false, 0, "Door")});
    showcase::state(*source, 102, "b", 2, 30, 40, {});
    Transition* t = source->addTransition("check_flags", showcase::uuid(3), 103, link(101, 0, 102), nullptr);
    t->isAuto = true;
    t->autoSetting = AutoSetting{false, 4.5f};
    t->flagCheck = {FlagCheck{FlagCheck::None, FlagCheck::Not, "Door"}};
    source->initialState = source->findState(102);
    source->incremental = 103;
    a->animation = "Idle";

    FSM* target = other.createFSM("target", Uuid{}, -1);
    // Shares id 101 with a state about to be copied, so a leftover would show up in the state
    // count or the lookup.
    target->addState("stale", Uuid{}, 101, nullptr); // cleared by the copy
    const Uuid targetUuid = target->uuid;
    ASSERT_TRUE(source->copyTo(target));

    EXPECT_EQ(target->name, "target");
    EXPECT_EQ(target->uuid, targetUuid);
    // Carried over with the ids: the next id taken in the target is 104, which cannot collide with
    // the copied 101 to 103.
    EXPECT_EQ(target->incremental, 103);
    ASSERT_EQ(target->states.size(), 2u);
    ASSERT_NE(target->initialState, nullptr);
    EXPECT_EQ(target->initialState->id, 102);
    const State* copied = target->findState(101);
    ASSERT_NE(copied, nullptr);
    // Ids need to be unique only within a machine and can be kept. Uuids are the project's key for
    // finding components, so each copied object needs its own.
    EXPECT_NE(copied->uuid, a->uuid);
    EXPECT_EQ(copied->name, "a");
    EXPECT_EQ(copied->position, a->position);
    EXPECT_EQ(copied->animation, "Idle");
    ASSERT_EQ(copied->runnables.items.size(), 1u);
    // Registry and owner are pointers into the surrounding project and must be rebound; copied as
    // they are, they would tie the target to the source's lifetime.
    EXPECT_EQ(copied->runnables.items[0].flagRegistry, &other.flags);
    EXPECT_EQ(copied->runnables.owner, target);
    const Transition* ct = target->findTransition(101, 102);
    ASSERT_NE(ct, nullptr);
    EXPECT_EQ(ct->id, 103);
    EXPECT_NE(ct->uuid, t->uuid);
    EXPECT_EQ(ct->name, "Check Flags");
    EXPECT_TRUE(ct->isAuto);
    ASSERT_TRUE(ct->autoSetting);
    EXPECT_EQ(ct->autoSetting->duration, 4.5f);
    EXPECT_EQ(ct->flagCheck, t->flagCheck);
    EXPECT_EQ(ct->flagRegistry, &other.flags);
    EXPECT_FALSE(ct->isInvalid());

    // Only like into like, and never into itself (it would be cleared first).
    State* b = source->findState(102);
    EXPECT_FALSE(b->copyTo(t));
    EXPECT_FALSE(t->copyTo(b));
    EXPECT_FALSE(source->copyTo(b));
    EXPECT_FALSE(source->copyTo(source));
    EXPECT_EQ(source->states.size(), 2u);
}

TEST(FSM, ClearDestroysItsStatesAndTransitions) {
    FSMProject project;
    FSM* fsm = project.createFSM("m", Uuid{}, -1);
    State* a = fsm->addState("a", Uuid{}, 101, nullptr);
    fsm->addState("a again", Uuid{}, 101, nullptr); // the id index keeps the later one only
    fsm->addTransition("", Uuid{}, 102, link(101, 0, 101), nullptr);
    fsm->initialState = a;
    fsm->incremental = 102;
    project.selection.insert(a);
    fsm->clear();
    // Four objects were made and only the machine remains. The first state on id 101 is no longer
    // in the id index, so clearing through that index alone would miss it.
    EXPECT_EQ(project.components.size(), 1u);
    EXPECT_EQ(project.uuids.size(), 1u);
    // The selection holds plain pointers, so a destroyed state must leave it as well.
    EXPECT_TRUE(project.selection.empty());
    EXPECT_EQ(fsm->initialState, nullptr);
    EXPECT_EQ(fsm->incremental, 100);
    EXPECT_TRUE(fsm->states.empty() && fsm->transitions.empty() && fsm->ids.empty());
}

TEST(FSMProject, RegistersWithFreshUuidsAndIds) {
    FSMProject project;
    FSM* first = project.createFSM("Alpha", Uuid{}, -1);
    FSM* second = project.createFSM("alpha", showcase::uuid(7), 9);
    FSM* third = project.createFSM("Beta", showcase::uuid(7), -1); // the uuid is taken: a fresh one
    EXPECT_FALSE(first->uuid.isNil());
    EXPECT_EQ(first->uuid.bytes[6] >> 4, 4); // version 4
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(second->id, 9);
    // The explicit id 9 does not move the automatic numbering: the third machine gets 2, not 10.
    EXPECT_EQ(third->id, 2);
    EXPECT_NE(third->uuid, second->uuid);
    EXPECT_EQ(project.findFSM(showcase::uuid(7)), second);
    EXPECT_EQ(project.FSMs.size(), 3u);
    // Names compare ignoring case, and may repeat.
    EXPECT_EQ(project.names.count("ALPHA"), 2u);
    EXPECT_EQ(first->flagRegistry, &project.flags);
    EXPECT_EQ(project.findComponent(first->uuid), first);
    EXPECT_TRUE(project.destroyComponent(first));
    // The pointer now refers to a destroyed object, so the call has to recognise it by address
    // without reading through it.
    EXPECT_FALSE(project.destroyComponent(first));
    EXPECT_EQ(project.FSMs.size(), 2u);
    EXPECT_EQ(project.names.count("alpha"), 1u);
}

TEST(FSMProject, CurrentFallsBackWhenTheCurrentMachineWasRemoved) {
    FSMProject project;
    FSM* preset = project.createFSM("Preset", Uuid{}, -1);
    preset->id = -1;
    FSM* a = project.createFSM("A", Uuid{}, -1);
    EXPECT_EQ(project.currentFSM(""), a); // the preset's negative id never makes it current
    EXPECT_EQ(project.current, a);
    EXPECT_EQ(project.currentFSM("Preset"), a); // a current machine stays current

    // Removing only unregisters the machine. The object lives on, which is what lets addFSM put
    // the same pointer back below.
    project.removeFSM(a);
    EXPECT_EQ(project.names.count("A"), 0u);
    // Only the preset is left. Its negative id bars it from being picked by default, and the empty
    // name does not ask for it.
    EXPECT_EQ(project.currentFSM(""), nullptr);
    project.addFSM(a);
    EXPECT_EQ(project.currentFSM(""), a);

    // A renamed machine still leaves the name index whole.
    a->name = "renamed";
    // The index still files this machine under "A". Looking for "renamed" would find nothing and
    // leave that entry behind, so the removal cannot rely on the present name.
    project.removeFSM(a);
    EXPECT_TRUE(project.names.empty() || project.names.begin()->second == preset->uuid);
    // Asking by name does select the preset despite its negative id, once no registered machine is
    // current.
    EXPECT_EQ(project.currentFSM("Preset"), preset);
    project.current = nullptr;
    EXPECT_EQ(project.currentFSM("nothing"), nullptr);
}

TEST(FSM, NewMachinesNumberTheirObjectsFrom101) {
    FSMProject project;
    FSM* fsm = project.createFSM("m", Uuid{}, -1);
    EXPECT_EQ(fsm->incremental, 100);
    int32_t id = 0;
    ASSERT_TRUE(fsm->takeNextId(id));
    EXPECT_EQ(id, 101);
    // At the limit there is no next id: the call reports false and leaves the caller's variable at
    // 101 instead of overflowing.
    fsm->incremental = INT32_MAX;
    EXPECT_FALSE(fsm->takeNextId(id));
    EXPECT_EQ(id, 101);
}

TEST(Link, PinIdsRoundTrip) {
    const Link l{101, 0, 102, Link::kInputPin};
    // The state is the high half and the pin the low 16 bits: 101 * 65536 + 0 = 6619136.
    EXPECT_EQ(l.fromPinId(), 6619136);
    // The input pin -32767 is 32769 as 16 unsigned bits, so 102 * 65536 + 32769 = 6717441.
    EXPECT_EQ(l.toPinId(), 6717441);
    EXPECT_EQ(Link::fromPinIds(6619136, 6717441), l);
    EXPECT_TRUE(isInputPin(l.toPinId()));
    EXPECT_FALSE(isInputPin(pinId(5, 3)));
    // Negative halves must not disturb each other: state -3 survives beside pin 7, and pin -1
    // comes back sign-extended instead of as 65535.
    EXPECT_EQ(pinState(pinId(-3, 7)), -3);
    EXPECT_EQ(pinIndex(pinId(-3, 7)), 7);
    EXPECT_EQ(pinIndex(pinId(2, -1)), -1);
}
