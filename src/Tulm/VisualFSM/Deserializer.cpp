/*
 * Turns a parsed JSON document into model objects in one downward pass. `create` picks the
 * instantiation by version, and both hand the work to a short-lived `Reader` built around the
 * deserializer itself. The reader adds the flags first, then the machines, with a machine's states
 * before its transitions, filling runnables and flag checks on the way. The steps for states and
 * transitions report failure through the shared `error` and `message`, so `error` has to be tested
 * before their result is used.
 */
#include "Tulm/VisualFSM/Deserializer.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"
#include "Tulm/VisualFSM/detail/JsonFields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace Tulm::VisualFSM {

namespace {

using Json = nlohmann::json;
using detail::element;
using detail::member;
using detail::readBool;
using detail::readFloat;
using detail::readInt;
using detail::readString;

// Both versions log these same texts, so the "<3>" in a line does not tell which reader was
// running.
constexpr const char* kProjectFailed = "VisualFSM::Deserializer<3> -> failed to deserialize FSMProject";
constexpr const char* kFlagsFailed = "VisualFSM::Deserializer<3> -> failed to deserialize FSM flags";
constexpr const char* kFSMFailed = "VisualFSM::Deserializer<3> -> failed to deserialize FSM";
constexpr const char* kStateFailed = "VisualFSM::Deserializer<3> -> failed to deserialize State";
constexpr const char* kTransitionFailed = "VisualFSM::Deserializer<3> -> failed to deserialize Transition";
constexpr const char* kRunnableFailed = "VisualFSM::Deserializer<3> -> failed to deserialize Runnable";
constexpr const char* kFlagCheckFailed = "VisualFSM::Deserializer<3> -> failed to deserialize FlagCheck";

// The name, uuid and id every component of the document carries.
struct Identity {
    // Borrowed, not copied: use it only while the JSON document is alive.
    const std::string* name = nullptr;
    Uuid uuid;
    int32_t id = -1;
};

// On false `identity` may be partly filled, so callers must drop it and add nothing to the model.
bool readIdentity(const Json& object, Identity& identity) {
    identity.name = readString(member(object, "name"));
    const std::string* uuid = readString(member(object, "uuid"));
    if (!identity.name || !uuid || !readInt(member(object, "id"), identity.id)) {
        return false;
    }
    identity.uuid = uuidFromBase64(*uuid);
    return true;
}

// The R steps of both versions; `version` picks how time-based transitions are read.
class Reader {
public:
    Reader(DeserializerBase& owner, int version) : owner(owner), version(version) {}

    std::unique_ptr<FSMProject> project(const Json& document) {
        const Json* version = member(document, "version");
        // A "version" of another kind cannot choose a reader: the document is refused whole.
        if (!document.is_object() || (version && !version->is_number() && !version->is_boolean())) {
            fail(kProjectFailed);
            return nullptr;
        }
        auto project = std::make_unique<FSMProject>();
        // Flags are optional and are added before the machines, whose states' runnables are given
        // this same registry.
        if (const Json* flags = member(document, "flags")) {
            readFlags(*flags, *project);
        }
        const Json* machines = member(document, "FSMs");
        // A document without "FSMs" fails, yet the project with its flags is returned, so a
        // non-null result alone does not mean success.
        if (!machines) {
            fail(kProjectFailed);
            return project;
        }
        auto each = [&](const Json& value) {
            if (!value.is_null()) {
                machine(value, *project);
            }
        };
        // For an object the values are read as machines and the keys are ignored. Null entries are
        // skipped without failing.
        if (machines->is_array() || machines->is_object()) {
            for (const Json& value : *machines) {
                each(value);
            }
        } else {
            // A lone null gives a project without machines; a lone number, string or boolean
            // reaches `machine`, which refuses it.
            each(*machines);
        }
        return project;
    }

private:
    // Nothing in the reader clears `error`. After one failure the later machines are still
    // created, but each stops at its first state or transition, and `message` holds the text of
    // the latest failure.
    bool fail(const char* text) {
        owner.error = true;
        owner.message = text;
        Logger::fatal(text);
        return false;
    }

    // A malformed list or entry costs only a warning: `error` stays untouched and the remaining
    // names are still added.
    static void readFlags(const Json& flags, FSMProject& project) {
        if (!flags.is_array()) {
            Logger::warn(kFlagsFailed);
            return;
        }
        for (const Json& flag : flags) {
            if (const std::string* name = readString(&flag)) {
                project.flags.add(*name);
            } else {
                Logger::warn(kFlagsFailed);
            }
        }
    }

    void machine(const Json& value, FSMProject& project) {
        Identity identity;
        int32_t initial = 0;
        const Json* initialValue = member(value, "initialState");
        // Everything is checked before `createFSM`, so a refused machine leaves nothing in the
        // project. Without "initialState" the 0 stands, which makes a state with id 0 the initial
        // one.
        if (!value.is_object() || !readIdentity(value, identity) || (initialValue && !readInt(initialValue, initial))) {
            fail(kFSMFailed);
            return;
        }
        FSM* fsm = project.createFSM(*identity.name, identity.uuid, identity.id);
        // Any negative id ends as -1, for example -7, whatever `createFSM` made of it.
        if (identity.id < 0) {
            fsm->id = -1;
        }
        // States and transitions share one id space, so a single maximum runs over both lists.
        // Starting from 0, states 3 and 7 and a transition 5 give 7.
        int32_t highest = fsm->incremental;
        if (const Json* states = member(value, "states"); states && states->is_array()) {
            for (const Json& entry : *states) {
                State* state = this->state(entry, *fsm);
                // Must come before `state` is used: the pointer is null when the entry itself was
                // refused, but not when only its runnables failed.
                if (owner.error) {
                    return;
                }
                if (state->id == initial) {
                    fsm->initialState = state;
                }
                highest = std::max(highest, state->id);
            }
        }
        if (const Json* transitions = member(value, "transitions"); transitions && transitions->is_array()) {
            for (const Json& entry : *transitions) {
                Transition* transition = this->transition(entry, *fsm);
                if (owner.error) {
                    return;
                }
                highest = std::max(highest, transition->id);
            }
        }
        // Reached only if no step failed; the early returns above skip it.
        fsm->incremental = highest;
    }

    State* state(const Json& value, FSM& fsm) {
        Identity identity;
        const Json* position = member(value, "position");
        float x = 0.0f;
        float y = 0.0f;
        if (!value.is_object() || !readIdentity(value, identity) || !readFloat(element(position, 0), x) ||
            !readFloat(element(position, 1), y)) {
            fail(kStateFailed);
            return nullptr;
        }
        State* state = fsm.addState(*identity.name, identity.uuid, identity.id, &fsm.project->flags);
        state->position = {x, y};
        // The state is already part of the FSM here, so a failure in its runnables leaves it there
        // with `error` set.
        runnables(member(value, "runnables"), state->runnables, &fsm.project->flags);
        return state;
    }

    Transition* transition(const Json& value, FSM& fsm) {
        Identity identity;
        const Json* link = member(value, "link");
        int32_t from = 0;
        int32_t to = 0;
        bool isAuto = false;
        if (!value.is_object() || !readIdentity(value, identity) || !link || !readInt(member(*link, "from"), from) ||
            !readInt(member(*link, "to"), to) || !readBool(member(value, "isAuto"), isAuto)) {
            fail(kTransitionFailed);
            return nullptr;
        }
        Transition* transition =
            fsm.addTransition(*identity.name, identity.uuid, identity.id, Link::fromPinIds(from, to), nullptr);
        transition->isAuto = isAuto;
        const Json* appendices = member(value, "appendices");
        // Version 3 keeps the delay directly in "after": 2.5 gives the setting {true, 2.5}.
        // Without "after" the transition keeps the setting it was created with.
        if (version == 3) {
            if (const Json* after = member(value, "after"); after && isAuto) {
                float seconds = 0.0f;
                if (!readFloat(after, seconds)) {
                    fail(kTransitionFailed);
                    return transition;
                }
                transition->autoSetting = AutoSetting{true, seconds};
            }
        } else if (appendices && isAuto) {
            // Defaults for whatever "auto" leaves out: {"duration": 2.5} alone gives {true, 2.5},
            // and a missing "auto" gives {true, 0}.
            AutoSetting setting{true, 0.0f};
            if (const Json* automatic = member(*appendices, "auto"); automatic && automatic->is_object()) {
                const Json* smart = member(*automatic, "useSmartDuration");
                const Json* duration = member(*automatic, "duration");
                if ((smart && !readBool(smart, setting.useSmartDuration)) ||
                    (duration && !readFloat(duration, setting.duration))) {
                    fail(kTransitionFailed);
                    return transition;
                }
            }
            transition->autoSetting = setting;
        }
        if (const Json* terms = appendices ? member(*appendices, "flagCheck") : nullptr) {
            flagCheck(*terms, *transition);
        }
        // Skipped after a failed flag check, so that a second failure cannot replace its text in
        // `message`.
        if (!owner.error) {
            runnables(member(value, "runnables"), transition->runnables, nullptr);
        }
        return transition;
    }

    // Unlike "states" and "transitions", this list is required: an object without runnables must
    // carry an empty array. The registry is null for a transition's list.
    void runnables(const Json* value, RunnableList& list, FlagRegistry* registry) {
        if (!value || !value->is_array()) {
            fail(kRunnableFailed);
            return;
        }
        list.items.clear();
        list.flagRegistry = registry;
        for (const Json& entry : *value) {
            // The record is appended first and filled in place, so a refused entry stays in the
            // list half read.
            Runnable& runnable = list.append();
            if (!entry.is_object() || !this->runnable(entry, runnable)) {
                fail(kRunnableFailed);
                return;
            }
        }
    }

    // A text parameter longer than the record holds is refused, never cut (a cut could split a character).
    static bool runnable(const Json& entry, Runnable& runnable) {
        const std::string* method = readString(member(entry, "method"));
        if (!method) {
            return false;
        }
        runnable.method = runnableMethodCode(*method);
        // An entry whose method has no valid code is kept as `Invalid` with its parameters unread,
        // and the read goes on.
        if (runnable.method == Runnable::Invalid) {
            return true;
        }
        const Json* parameters = member(entry, "parameters");
        Runnable::Parameters& p = runnable.parameters;
        auto text = [&](size_t index) {
            const std::string* value = readString(element(parameters, index));
            return value && runnable.setText(*value);
        };
        switch (runnable.method) {
        case Runnable::SetActive:
        case Runnable::SetAutoRotate:
            return readBool(element(parameters, 0), p.enabled);
        case Runnable::PlayAnimation: {
            const std::string* loop = readString(element(parameters, 1));
            if (!text(0) || !loop) {
                return false;
            }
            // Any string is accepted here, but only exactly "loop" turns looping on; "once" or
            // "Loop" leaves it off.
            p.enabled = *loop == "loop";
            return true;
        }
        case Runnable::Fade:
            return readFloat(element(parameters, 0), p.amount) && readBool(element(parameters, 1), p.enabled);
        case Runnable::SetOpacity:
            return readFloat(element(parameters, 0), p.amount);
        case Runnable::SetFlag:
        case Runnable::UnsetFlag:
            return text(0);
        case Runnable::NavigateTo:
            // The text comes first in the document although it is read last: ["dock", 1, 2, 3]
            // gives the text "dock" and the position 1, 2, 3.
            return readFloat(element(parameters, 1), p.position[0]) &&
                   readFloat(element(parameters, 2), p.position[1]) &&
                   readFloat(element(parameters, 3), p.position[2]) && text(0);
        default:
            return true;
        }
    }

    // Operators and flags arrive as separate entries. An operator waits in `binary` or `unary`
    // until the next flag takes both into one term: unary, flag "a", binary, flag "b" make two
    // terms, the first with only a unary operator, the second with only a binary one.
    void flagCheck(const Json& value, Transition& transition) {
        if (!value.is_array()) {
            fail(kFlagCheckFailed);
            return;
        }
        transition.flagCheck.clear();
        int32_t binary = FlagCheck::None;
        int32_t unary = FlagCheck::None;
        for (const Json& entry : value) {
            if (!entry.is_object()) {
                fail(kRunnableFailed);
                return;
            }
            const Json* key = nullptr;
            int32_t* pending = nullptr;
            // With several keys in one entry "binary" wins over "unary", and "unary" over "flag".
            // An entry with none of them is skipped.
            if ((key = member(entry, "binary"))) {
                pending = &binary;
            } else if ((key = member(entry, "unary"))) {
                pending = &unary;
            } else if (!(key = member(entry, "flag"))) {
                continue;
            }
            const std::string* text = readString(key);
            if (!text) {
                fail(kFlagCheckFailed);
                return;
            }
            if (pending) {
                *pending = flagOperatorCode(*text);
            } else {
                transition.flagCheck.push_back(FlagCheck{binary, unary, *text});
                // Reset so that an operator applies to one flag only. Operators after the last
                // flag make no term.
                binary = FlagCheck::None;
                unary = FlagCheck::None;
            }
        }
    }

    DeserializerBase& owner;
    int version;
};

} // namespace

std::unique_ptr<DeserializerBase> DeserializerBase::create(const nlohmann::json& document) {
    const Json* version = member(document, "version");
    bool four = false;
    // Compared as a double, so a huge value needs no integer conversion: 4.7 truncates to 4 and
    // matches, 5.0 does not.
    if (version && version->is_number_float()) {
        const double v = std::trunc(version->get<double>());
        four = v == 4.0;
    } else if (version && version->is_number()) {
        // Read in the number's own signedness, so that no value is converted out of range before
        // the comparison.
        four = version->is_number_unsigned() ? version->get<uint64_t>() == 4 : version->get<int64_t>() == 4;
    }
    if (four) {
        return std::make_unique<Deserializer<4>>();
    }
    return std::make_unique<Deserializer<3>>();
}

// `error` and `message` are not reset here, so use a new deserializer for each document.
template <int Version> std::unique_ptr<FSMProject> Deserializer<Version>::deserialize(const nlohmann::json& document) {
    return Reader(*this, Version).project(document);
}

// These match the `extern template` lines in the header. Another version needs both, a branch in
// `create` and its own case in `Reader::transition`, which treats anything but 3 like version 4.
template class Deserializer<3>;
template class Deserializer<4>;

} // namespace Tulm::VisualFSM
