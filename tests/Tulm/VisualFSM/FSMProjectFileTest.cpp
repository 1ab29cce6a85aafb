// The state-machine document of versions 3 and 4: written key for key as the fixtures in tests/data/visualfsm,
// read back, the reader's choice of version, and input that must fail without touching the project in the slot.
#include "CapturedLog.h"
#include "FSMShowcase.h"
#include "TestPaths.h"

#include "Tulm/VisualFSM/Deserializer.h"
#include "Tulm/VisualFSM/FSMProjectFile.h"
#include "Tulm/VisualFSM/Triggers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

using namespace Tulm::VisualFSM;
using Ordered = nlohmann::ordered_json;
using nlohmann::json;

namespace {

// A file that cannot be opened yields an empty text, so the failure shows up in the comparison or
// as a parse error in the caller.
std::string fixture(const char* name) {
    std::ifstream in(std::string(VELMORA_TEST_DATA) + "/visualfsm/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The machines come in no defined order: sorted by uuid, both sides compare as text.
std::string sortedText(Ordered document) {
    // The document is taken by value, so sorting leaves the caller's copy alone. Only the machines
    // are reordered; keys, states and transitions stay as written, and the comparison still checks
    // their order.
    Ordered& machines = document["FSMs"];
    std::sort(machines.begin(), machines.end(),
              [](const Ordered& a, const Ordered& b) { return a["uuid"].get<std::string>() < b["uuid"].get<std::string>(); });
    // Four-space indentation and one closing newline are part of the fixtures' text, so they have
    // to match here too.
    return document.dump(4) + "\n";
}

// Uses ordered_json because the key order is under test; plain json would sort the keys and hide a
// change.
Ordered write(FSMProject& project, int version) {
    Ordered out;
    EXPECT_TRUE(SaveFSMProject(project, out, version));
    return out;
}

// Starts from an empty slot, so a refused document returns null after the recorded failure.
// Callers assert on the pointer before using it.
std::unique_ptr<FSMProject> read(const std::string& text) {
    std::unique_ptr<FSMProject> slot;
    EXPECT_TRUE(LoadFSMProject(slot, json::parse(text)));
    return slot;
}

// Matches the exact spelling, unlike the project's name index, which ignores case. Names may
// repeat, in which case the first match in the map's order is returned; null means there is none.
FSM* machine(FSMProject& project, const char* name) {
    for (const auto& [uuid, fsm] : project.FSMs) {
        if (fsm->name == name) {
            return fsm;
        }
    }
    return nullptr;
}

// Changes the first occurrence only. The assertion ends just this helper, so after a miss the
// caller goes on with the text unchanged and its own comparison fails too.
void replace(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// What a read changes in the showcase: the older trigger id becomes its display name, and (version 4) the
// writer's default setting, read back as the transition's own, is written as the float it now is.
std::string asReadBack(std::string text, int version) {
    replace(text, "\"exiting_rendering_range\"", "\"Exited Rendering Range\"");
    // The writer's default is the double 0.001. Once read into a float and widened again it prints
    // as 0.0010000000474974513. The newline in the pattern makes it match the whole number and not
    // the start of a longer one.
    if (version == 4) {
        replace(text, "\"duration\": 0.001\n", "\"duration\": 0.0010000000474974513\n");
    }
    return text;
}

} // namespace

TEST(SaveFSMProject, WritesBothVersionsKeyForKey) {
    auto project = showcase::makeProject();
    // Set by hand so that the check after the first write shows that a successful save clears it.
    project->noDocument = true;
    EXPECT_EQ(sortedText(write(*project, 3)), fixture("showcase-v3.json"));
    EXPECT_FALSE(project->noDocument);
    EXPECT_EQ(sortedText(write(*project, 4)), fixture("showcase-v4.json"));
    // Written twice, the caches give the same values.
    EXPECT_EQ(sortedText(write(*project, 3)), fixture("showcase-v3.json"));
    // Any version but 3 is 4, and "version" leads.
    for (int version : {0, 7}) {
        // Both 0 and 7 fall back to version 4. The first key is meaningful because ordered_json
        // iterates in insertion order.
        const Ordered out = write(*project, version);
        EXPECT_EQ(out.begin().key(), "version");
        EXPECT_EQ(out["version"], 4);
    }
}

TEST(SaveFSMProject, ReadsBackWhatItWrote) {
    for (const char* name : {"showcase-v3.json", "showcase-v4.json"}) {
        SCOPED_TRACE(name);
        const std::string text = fixture(name);
        auto project = read(text);
        ASSERT_TRUE(project);
        EXPECT_FALSE(project->noDocument);
        // Character 10 of "showcase-v3.json" is the digit after "v", so '3' - '0' gives 3 and the
        // text is written back in the version it came from.
        const int version = name[10] - '0';
        EXPECT_EQ(sortedText(write(*project, version)), asReadBack(text, version));

        FSM* preset = machine(*project, "Preset: Fade In/Out");
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->id, -1);
        EXPECT_EQ(preset->incremental, 111);
        ASSERT_NE(preset->initialState, nullptr);
        EXPECT_EQ(preset->initialState->id, 101);
        // Exact equality holds because the stored decimal is narrowed to the same float as the
        // literal 0.1f.
        EXPECT_EQ(preset->findState(101)->position.x, 0.1f);
        // Index 6 is the trigger for leaving the rendering range. The name was converted to its
        // display form on reading, and the index is the same for both spellings.
        EXPECT_EQ(triggerIndex(preset->find(109)->name), 6);
        const Transition* pinned = preset->findTransition(101, 102);
        ASSERT_NE(pinned, nullptr);
        // The packed ids are rebuilt from the separate state and pin fields, so this checks that
        // unpacking lost nothing: 6619136 is state 101, pin 0.
        EXPECT_EQ(pinned->link.fromPinId(), 6619136);
        EXPECT_EQ(pinned->link.toPinId(), 6717441);
        // The low half of 6717441 is 32769, which as a signed 16-bit number is 32769 - 65536 =
        // -32767, the input pin.
        EXPECT_EQ(pinned->link.toPin, -32767);
        EXPECT_EQ(project->flags.names(), (std::vector<std::string>{"Alarm", "Door"}));

        FSM* door = machine(*project, "Door");
        ASSERT_NE(door, nullptr);
        const Transition* check = door->find(104)->asTransition();
        // The fields are binary operator, unary operator and flag, with -1 for no operator. The
        // two terms read as Door AND NOT Alarm.
        EXPECT_EQ(check->flagCheck, (std::vector<FlagCheck>{{-1, -1, "Door"}, {1, 0, "Alarm"}}));
        EXPECT_EQ(check->runnables.items.size(), 1u);
        // A runnable may have no registry: this one has null, while the door state's second
        // runnable points to the project's flags. Code that follows the pointer has to allow for
        // both.
        EXPECT_EQ(check->runnables.items[0].flagRegistry, nullptr);
        EXPECT_EQ(door->findState(101)->runnables.items[1].flagRegistry, &project->flags);
        // Version 3 keeps only "after": every time-based transition reads back as a smart one of that length.
        const Transition* manual = door->find(106)->asTransition();
        ASSERT_TRUE(manual->autoSetting);
        EXPECT_EQ(manual->autoSetting->useSmartDuration, version == 3);
        // The length survives in both versions; only the smart setting differs, because version 3
        // has no place to store it.
        EXPECT_EQ(manual->autoSetting->duration, 2.5f);
        const Transition* unset = door->find(105)->asTransition();
        ASSERT_TRUE(unset->autoSetting);
        EXPECT_EQ(unset->autoSetting->useSmartDuration, version == 3);
        EXPECT_EQ(unset->autoSetting->duration, 0.001f);
    }
}

TEST(SaveFSMProject, ADeletedFadeOrAnimationLeavesNoStaleTiming) {
    auto project = showcase::makeProject();
    // The result is dropped on purpose. This write fills the cached timings, so the write after
    // the deletions would reveal a value that was not recomputed.
    write(*project, 3);
    FSM* door = machine(*project, "Door");
    door->findState(102)->runnables.items.erase(door->findState(102)->runnables.items.begin() + 1); // the Fade
    door->findState(101)->runnables.items.erase(door->findState(101)->runnables.items.begin());     // the animation
    const Ordered out = write(*project, 3);
    for (const Ordered& fsm : out["FSMs"]) {
        // The machines come in no fixed order, so the door is picked by name and its transitions
        // by id.
        if (fsm["name"] != "Door") {
            continue;
        }
        for (const Ordered& transition : fsm["transitions"]) {
            if (transition["id"] == 105) {
                // Compared as text because an integer 0 would equal 0.0 as a number but print as
                // "0"; the value has to stay a floating-point one.
                EXPECT_EQ(transition["after"].dump(), "0.0");
            }
            if (transition["id"] == 106) {
                // With the animation gone the key itself must be missing, not present with an
                // empty value. The length remains 2.5 because it comes from the transition's own
                // setting and not from a runnable.
                EXPECT_FALSE(transition.contains("previousAnimation"));
                EXPECT_EQ(transition["after"].dump(), "2.5");
            }
        }
    }
    // Version 4 of the same: the manual setting keeps its own duration, the unset one the writer's default.
    const Ordered four = write(*project, 4);
    // Dumped without indentation, so the search patterns contain no spaces. The animation check
    // covers the whole document, both machines included.
    const std::string text = four.dump();
    EXPECT_NE(text.find(R"("auto":{"useSmartDuration":false,"duration":0.001})"), std::string::npos);
    EXPECT_EQ(text.find("\"animation\""), std::string::npos);
}

// Version 4 is chosen only for a number whose integer part is 4, so 4.5 counts as 4. Other
// numbers, a boolean, a value beyond the integer range and a document that is not an object all
// fall back to 3.
TEST(Deserializer, ChoosesTheVersionFromTheDocument) {
    const struct {
        const char* document;
        int version;
    } cases[] = {{R"({})", 3},          {R"({"version": 3})", 3},   {R"({"version": 4})", 4},
                 {R"({"version": 4.0})", 4}, {R"({"version": 4.5})", 4}, {R"({"version": 5})", 3},
                 {R"({"version": -4})", 3},  {R"({"version": true})", 3}, {R"({"version": 1e300})", 3},
                 {R"([4])", 3},              {R"("4")", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(DeserializerBase::create(json::parse(c.document))->version(), c.version);
    }
}

TEST(LoadFSMProject, RefusesBadInputAndKeepsTheProject) {
    // The smallest state that loads. Most refused rows differ from a valid document in one place,
    // so the expected message can be tied to that place.
    const std::string state = R"({"uuid": "", "id": 101, "name": "s", "runnables": [], "position": [0, 0]})";
    // Wraps lists of states and transitions in a single machine. The transitions default to an
    // empty list, so a row about states can leave them out.
    auto machineWith = [](const std::string& states, const std::string& transitions = "[]") {
        return R"({"FSMs": [{"uuid": "", "id": 1, "name": "m", "states": )" + states +
               R"(, "transitions": )" + transitions + "}]}";
    };
    // Supplies one valid state and the transition's uuid, id and name. The row adds the rest, so a
    // field such as "link" is missing simply because the row does not mention it.
    auto transitionWith = [&](const std::string& fields) {
        return machineWith("[" + state + "]", R"([{"uuid": "", "id": 102, "name": "n", )" + fields + "}]");
    };
    // 300 characters is more than an animation name may have; the reader refuses the runnable
    // instead of shortening the name.
    const std::string longName(300, 'a');
    const struct {
        std::string document;
        bool loads;
        const char* message; // for a refused document
    } cases[] = {
        {"null", true, nullptr},
        {"{}", true, nullptr},
        {"[]", true, nullptr},
        {"[1]", false, "failed to deserialize FSMProject"},
        {R"("x")", false, "failed to deserialize FSMProject"},
        {"7", false, "failed to deserialize FSMProject"},
        {R"({"version": "4", "FSMs": []})", false, "failed to deserialize FSMProject"},
        {R"({"flags": []})", false, "failed to deserialize FSMProject"},
        {R"({"FSMs": 5})", false, "failed to deserialize FSM"},
        {R"({"FSMs": [{"uuid": "", "id": 1}]})", false, "failed to deserialize FSM"},
        {R"({"FSMs": [{"uuid": 5, "id": 1, "name": "m"}]})", false, "failed to deserialize FSM"},
        {R"({"FSMs": [{"uuid": "", "id": "1", "name": "m"}]})", false, "failed to deserialize FSM"},
        {R"({"FSMs": [{"uuid": "", "id": 1, "name": "m", "initialState": []}]})", false, "failed to deserialize FSM"},
        {machineWith("[5]"), false, "failed to deserialize State"},
        {machineWith(R"([{"uuid": "", "id": 101, "name": "s", "runnables": []}])"), false,
         "failed to deserialize State"},
        {machineWith(R"([{"uuid": "", "id": 101, "name": "s", "runnables": [], "position": [1]}])"), false,
         "failed to deserialize State"},
        {machineWith(R"([{"uuid": "", "id": 1e300, "name": "s", "runnables": [], "position": [1, 2]}])"), false,
         "failed to deserialize State"},
        {machineWith(R"([{"uuid": "", "id": 101, "name": "s", "runnables": [], "position": [1e39, 2]}])"), false,
         "failed to deserialize State"},
        {machineWith(R"([{"uuid": "", "id": 101, "name": "s", "runnables": {}, "position": [0, 0]}])"), false,
         "failed to deserialize Runnable"},
        {machineWith(R"([{"uuid": "", "id": 101, "name": "s", "position": [0, 0],
                          "runnables": [{"method": "Play Animation", "parameters": [")" + longName +
                     R"(", "once"]}]}])"),
         false, "failed to deserialize Runnable"},
        {machineWith(R"([{"uuid": "", "id": 101, "name": "s", "position": [0, 0],
                          "runnables": [{"method": "Navigate To", "parameters": ["Lobby", 1, 2]}]}])"),
         false, "failed to deserialize Runnable"},
        {machineWith(R"([{"uuid": "", "id": 101, "name": "s", "position": [0, 0], "runnables": [3]}])"), false,
         "failed to deserialize Runnable"},
        {transitionWith(R"("isAuto": false, "runnables": [])"), false, "failed to deserialize Transition"},
        {transitionWith(R"("link": {"from": 6619136, "to": 6717441}, "isAuto": 1, "runnables": [])"), false,
         "failed to deserialize Transition"},
        {transitionWith(R"("link": {"from": 6619136, "to": 6717441}, "isAuto": false, "runnables": [],
                           "appendices": {"flagCheck": {}})"),
         false, "failed to deserialize FlagCheck"},
        {transitionWith(R"("link": {"from": 6619136, "to": 6717441}, "isAuto": false, "runnables": [],
                           "appendices": {"flagCheck": [1]})"),
         false, "failed to deserialize Runnable"},
        {transitionWith(R"("link": {"from": 6619136, "to": 6717441}, "isAuto": true, "after": "2",
                           "runnables": [])"),
         false, "failed to deserialize Transition"},
        {R"({"FSMs": [], "flags": 5})", true, nullptr},
        {R"({"FSMs": null, "flags": ["a", 5]})", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        // Each row gets a new project, so neither an earlier replacement nor an earlier failure
        // can influence it.
        std::unique_ptr<FSMProject> slot = showcase::makeProject();
        // Kept as a plain pointer for comparing identity only; after a successful load the object
        // it points to has been replaced and must not be read.
        const FSMProject* before = slot.get();
        // Created before the load so that it captures this row's messages, and destroyed with the
        // row so that an earlier refusal cannot satisfy a later check.
        CapturedLog log;
        // The rows are well-formed JSON, so parsing succeeds and a refusal comes from the loader.
        const json document = json::parse(c.document);
        EXPECT_EQ(LoadFSMProject(slot, document), c.loads);
        ASSERT_TRUE(slot);
        if (c.loads) {
            EXPECT_NE(slot.get(), before);
            // json's empty() is true for null, {} and [], and these three load as a project
            // without a document. A document with keys clears the mark even if its lists are
            // empty.
            EXPECT_EQ(slot->noDocument, document.empty());
            continue;
        }
        EXPECT_EQ(slot.get(), before);
        // The same address alone would not show that the contents survived; the showcase's two
        // machines must still be there.
        EXPECT_EQ(slot->FSMs.size(), 2u);
        // The prefix names version 3 in each refused row because none has a numeric version 4. The
        // row with the text "4" falls back to 3 as well.
        const std::string line = std::string("VisualFSM::Deserializer<3> -> ") + c.message;
        EXPECT_TRUE(log.saw("VisualFSM::LoadFSMProject() -> faild to deserialize : " + line));
    }
}

TEST(LoadFSMProject, ReadsTheDocumentsEdgesAsTheFormatSays) {
    // Link ids pack the state into the high half: 196608 is 3 * 65536, so state 3, pin 0, and
    // 98305 is 65536 + 32769, so the input pin of state 1. Neither state exists in this machine,
    // and two transitions share that link.
    const char* document = R"({
        "flags": ["Door", "door", "Alarm"],
        "FSMs": [
            {"uuid": "", "id": -7, "name": "ids", "states": [
                {"uuid": "AQ==", "id": 0, "name": "zero", "runnables": [
                    {"method": "Play Animation", "parameters": ["Walk", "Loop"]},
                    {"method": "set active", "parameters": ["ignored"]}], "position": [1, true]},
                {"uuid": "", "id": 103, "name": "c", "runnables": [], "position": [0, 0]}],
             "transitions": [
                {"uuid": "", "id": 105, "name": "auto", "isAuto": true, "runnables": [],
                 "link": {"from": 196608, "to": 98305}},
                {"uuid": "", "id": 104, "name": "on_tapped", "isAuto": true, "runnables": [],
                 "link": {"from": 196608, "to": 98305}},
                {"uuid": "", "id": 106, "name": "Check Flags", "isAuto": false, "runnables": [],
                 "link": {"from": 6782977, "to": 32769},
                 "appendices": {"flagCheck": [{"binary": "AND"}, {"unary": "NOT"}, {"flag": "a"}, {"flag": "b"},
                                              {"other": 1}, {"unary": "NOT"}]}},
                {"uuid": "", "id": 107, "name": "Wait For Seconds", "isAuto": true, "runnables": [],
                 "link": {"from": 327680, "to": 32769}}]},
            {"uuid": "", "id": 2, "name": "empty"}
        ],
        "version": 4
    })";
    auto project = read(document);
    ASSERT_TRUE(project);
    // Names equal apart from case are one flag; bits in the order read, names written sorted.
    EXPECT_EQ(project->flags.bit("Door"), 1);
    // The repeated "door" takes no bit, so Alarm, third in the list, is the second flag and holds
    // 2.
    EXPECT_EQ(project->flags.bit("Alarm"), 2);
    EXPECT_EQ(project->flags.names(), (std::vector<std::string>{"Alarm", "Door"}));

    FSM* ids = machine(*project, "ids");
    ASSERT_NE(ids, nullptr);
    // The document says -7; a negative machine id is read back as -1, the id that marks a preset.
    EXPECT_EQ(ids->id, -1);
    // No "initialState": the state with id 0.
    ASSERT_NE(ids->initialState, nullptr);
    EXPECT_EQ(ids->initialState->name, "zero");
    // Numbering resumes after the highest id found, here transition 107, so the next object gets
    // 108. The machine without objects stays at the starting value of 100.
    EXPECT_EQ(ids->incremental, 107);
    EXPECT_EQ(machine(*project, "empty")->incremental, 100);
    const State* zero = ids->findState(0);
    EXPECT_FALSE(zero->uuid.isNil()); // "AQ==" is one byte: a fresh uuid
    // The document has true for this coordinate: a boolean is accepted as a number and becomes 1.
    EXPECT_EQ(zero->position.y, 1.0f);
    EXPECT_FALSE(zero->runnables.items[0].parameters.enabled); // "Loop" is not "loop"
    // An unknown method does not refuse the document. The runnable keeps its place in the list,
    // marked as invalid.
    EXPECT_EQ(zero->runnables.items[1].method, Runnable::Invalid);

    // Two transitions on one link: the later is the one kept.
    EXPECT_EQ(ids->findTransition(3, 1), ids->find(104));
    // A "from" whose low half is the input pin is no link between states.
    EXPECT_EQ(ids->find(106)->asTransition()->link.fromPin, -32767);
    // 6782977 is 103 * 65536 + 32769, so the link starts at the input pin of state 103. Both named
    // states exist, and still the transition is found only by id.
    EXPECT_EQ(ids->findTransition(103, 0), nullptr);
    // Of the four transitions read, 105 lost its link to 104 and 106 is not a link, which leaves
    // 104 and 107.
    EXPECT_EQ(ids->transitions.size(), 2u);
    // Operators are gathered until a flag arrives and closes the term: AND, NOT, "a" form one term
    // and "b" stands alone. The unknown key is skipped, and the final NOT is dropped because no
    // flag follows it.
    EXPECT_EQ(ids->find(106)->asTransition()->flagCheck, (std::vector<FlagCheck>{{1, 0, "a"}, {-1, -1, "b"}}));
    // Version 4 without "appendices": no time setting. A link from an id that names no state is kept.
    EXPECT_FALSE(ids->find(105)->asTransition()->autoSetting);
    // 327680 is 5 * 65536, so the source is state 5, which this machine does not have. The lookup
    // works on the link's numbers and needs no state behind them.
    EXPECT_EQ(ids->findTransition(5, 0), ids->find(107));

    // Written again: what was not a link is gone, the invalid method has no parameters, and every time-based
    // transition that had no setting gets the writer's default, which then reads back as present.
    Ordered out = write(*project, 4);
    const std::string text = out.dump();
    EXPECT_NE(text.find(R"({"method":"invalid","parameters":[]})"), std::string::npos);
    // Writing goes by the link index, so a transition that is present only in the id index is not
    // saved.
    EXPECT_EQ(text.find("\"id\":106"), std::string::npos);
    // The transition from no state is written all the same, so the document reads again.
    EXPECT_NE(text.find("\"id\":107"), std::string::npos);
    auto again = read(out.dump());
    // Reading the output again shows that the default is not neutral: transition 107 had no time
    // setting before the save and has one of 0.001 seconds afterwards.
    const Transition* unset = machine(*again, "ids")->find(107)->asTransition();
    ASSERT_TRUE(unset->autoSetting);
    EXPECT_FALSE(unset->autoSetting->useSmartDuration);
    EXPECT_EQ(unset->autoSetting->duration, 0.001f);
}
