/*
 * Turns a project into an ordered JSON document by walking its machines, their states, their
 * transitions and the runnables of both. The entry point refuses an output that is neither null
 * nor an object, then hands over to a writer whose steps fill their entry in place and stop at the
 * first failure, leaving the reason in the serializer. States must be written before transitions:
 * writing a state's runnables caches an animation name and a fade duration on the state, and the
 * time-based transitions leaving it read them. The version decides only how that timing is laid
 * out.
 */
#include "Tulm/VisualFSM/Serializer.h"

#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/State.h"
#include "Tulm/VisualFSM/Transition.h"
#include "Tulm/VisualFSM/Triggers.h"

#include <nlohmann/json.hpp>

namespace Tulm::VisualFSM {

namespace {

using Json = nlohmann::ordered_json;

// Floats are written widened: 0.1f is 0.10000000149011612.
double widened(float value) {
    return double(value);
}

// An empty object with room for `members`, or an empty array with room for `elements`: members added within that
// room never move the ones before them, so references taken to them stay good.
Json object(size_t members) {
    Json out = Json::object();
    // ordered_json keeps an object's members in a vector, which is why an object can reserve room
    // at all.
    out.get_ptr<Json::object_t*>()->reserve(members);
    return out;
}

Json array(size_t elements) {
    Json out = Json::array();
    out.get_ptr<Json::array_t*>()->reserve(elements);
    return out;
}

// Appends a member the object does not hold yet (each key is written once), without the key search of
// operator[]; `out` must be an object.
template <typename Value> Json& put(Json& out, const char* key, Value&& value) {
    Json::object_t& members = *out.get_ptr<Json::object_t*>();
    members.emplace_back(key, std::forward<Value>(value));
    return members.back().second;
}

// The W steps of both versions; `version` picks how time-based transitions are written.
class Writer {
public:
    Writer(SerializerBase& owner, int version) : owner(owner), version(version) {}

    bool project(FSMProject& project, Json& out) {
        if (out.is_null()) {
            out = object(3);
        }
        // Assigned by key and not through put: the caller's object may already hold these keys,
        // and put would add them a second time. Its other members are kept.
        out["version"] = version;
        out["FSMs"] = array(project.FSMs.size());
        out["flags"] = Json::array();
        // Taken after both keys exist: a key added later may move the object's members.
        Json& machines = out["FSMs"];
        Json& flags = out["flags"];
        for (const auto& [uuid, fsm] : project.FSMs) {
            if (!fsm) {
                continue;
            }
            if (!machine(*fsm, machines.emplace_back(object(7)))) {
                return false;
            }
        }
        if (!flags.is_array()) {
            return fail("VisualFSM::Serializer<3> -> failed to serialize flags");
        }
        // Flags are written as bare names in registry order; their bits are not stored.
        for (const auto& [name, bit] : project.flags.entries()) {
            flags.push_back(name);
        }
        return true;
    }

private:
    // Returns false so that a caller can fail and leave in one statement. What is already in the
    // document stays there.
    bool fail(const char* text) {
        owner.error = true;
        owner.message = text;
        return false;
    }

    bool machine(FSM& fsm, Json& out) {
        if (!out.is_object()) {
            return fail("VisualFSM::Serializer<3> -> failed to serialize FSM");
        }
        put(out, "uuid", uuidToBase64(fsm.uuid));
        put(out, "id", fsm.id);
        put(out, "name", fsm.name);
        // -1 stands for a machine without an initial state.
        put(out, "initialState", fsm.initialState ? fsm.initialState->id : -1);
        put(out, "incremental", fsm.incremental);
        // `states` is still in use after `transitions` is added. The machine's object was made
        // with room for seven members, and these are the sixth and seventh, so the second does not
        // move the first; a new key needs that room raised.
        Json& states = put(out, "states", array(fsm.states.size()));
        Json& transitions = put(out, "transitions", array(fsm.transitions.size()));
        // Every state first: the transitions read the caches the states' runnables set.
        for (State* state : fsm.states) {
            if (!this->state(*state, states.emplace_back(object(5)))) {
                return false;
            }
        }
        for (const auto& [link, transition] : fsm.transitions) {
            // A link from an id that names no state of the machine (a file edited by hand) is still written, as
            // leaving no state: an empty entry would make the document unreadable.
            State* from = fsm.findState(link.prevState);
            if (from && from->fsm != &fsm) {
                from = nullptr;
            }
            // Room for every key a transition may have: a few more than most need.
            Json& entry = transitions.emplace_back(object(8));
            if (!(version == 3 ? transitionV3(*transition, from, entry) : transitionV4(*transition, from, entry))) {
                return false;
            }
        }
        return true;
    }

    bool state(State& state, Json& out) {
        if (!out.is_object()) {
            return fail("VisualFSM::Serializer<3> -> failed to serialize State");
        }
        put(out, "uuid", uuidToBase64(state.uuid));
        put(out, "id", state.id);
        put(out, "name", state.name);
        // Filled last, after "position" has been added behind it. The entry's room for five
        // members keeps this reference good.
        Json& list = put(out, "runnables", array(state.runnables.items.size()));
        Json& position = put(out, "position", array(2));
        position.emplace_back(widened(state.position.x));
        position.emplace_back(widened(state.position.y));
        // Set afresh from this write's runnables: a deleted Fade or animation must not leave its value behind.
        state.animation.clear();
        state.duration = 0.0f;
        return runnables(state.runnables, &state, list);
    }

    static Json link(const Link& link) {
        Json out = object(4);
        put(out, "from", link.fromPinId());
        put(out, "to", link.toPinId());
        put(out, "prevState", link.prevState);
        put(out, "nextState", link.nextState);
        return out;
    }

    bool common(const Transition& transition, Json& out) {
        if (!out.is_object()) {
            return fail("VisualFSM::Serializer<3> -> failed to serialize Transition");
        }
        put(out, "uuid", uuidToBase64(transition.uuid));
        put(out, "id", transition.id);
        put(out, "name", transition.name);
        return true;
    }

    bool tail(Transition& transition, Json& out) {
        if (transition.name == kTriggerCheckFlags) {
            // Version 4 may already have put "auto" under "appendices"; access by key extends that
            // object, where put would write a second one.
            Json& terms = out["appendices"]["flagCheck"] = Json::array();
            // One term gives up to three entries of one key each, in the order binary, unary,
            // flag, and parts that are not set are left out. A term with only the flag "door"
            // gives just {"flag": "door"}.
            for (const FlagCheck& term : transition.flagCheck) {
                if (term.binary != FlagCheck::None) {
                    terms.push_back(Json{{"binary", flagOperatorName(term.binary)}});
                }
                if (term.unary != FlagCheck::None) {
                    terms.push_back(Json{{"unary", flagOperatorName(term.unary)}});
                }
                if (!term.flag.empty()) {
                    terms.push_back(Json{{"flag", term.flag}});
                }
            }
        }
        // No state is passed, so a transition's own Fade or animation does not touch the caches of
        // the state it leaves.
        Json& list = out["runnables"] = array(transition.runnables.items.size());
        return runnables(transition.runnables, nullptr, list);
    }

    bool transitionV3(Transition& transition, const State* from, Json& out) {
        if (!common(transition, out)) {
            return false;
        }
        // Set first to fix the key's place before "isAuto"; the assignments below replace the
        // value where it stands. The later source wins: with a setting of 2 and a previous state
        // that fades for 0.5, an automatic transition gets 0.5.
        out["after"] = 0.0;
        out["isAuto"] = transition.isAuto;
        if (transition.autoSetting) {
            out["after"] = widened(transition.autoSetting->duration);
        }
        out["link"] = link(transition.link);
        if (transition.isAuto && from) {
            if (!from->animation.empty()) {
                out["previousAnimation"] = from->animation;
            }
            // Zero means the state has no Fade, since a Fade of 0 seconds is cached as 0.001.
            if (from->duration != 0.0f) {
                out["after"] = widened(from->duration);
            }
        }
        return tail(transition, out);
    }

    bool transitionV4(Transition& transition, const State* from, Json& out) {
        if (!common(transition, out)) {
            return false;
        }
        out["isAuto"] = transition.isAuto;
        out["link"] = link(transition.link);
        if (transition.isAuto) {
            Json& setting = out["appendices"]["auto"] = Json::object();
            const std::string noAnimation;
            // The named empty string lets the reference bind without copying the state's
            // animation.
            const std::string& animation = from ? from->animation : noAnimation;
            const float fromDuration = from ? from->duration : 0.0f;
            if (!transition.autoSetting) {
                setting["useSmartDuration"] = false;
                // A double literal, so it is written as 0.001; the float 0.001f widened would come
                // out as 0.0010000000474974513.
                setting["duration"] = 0.001;
            } else if (!transition.autoSetting->useSmartDuration) {
                setting["useSmartDuration"] = false;
                setting["duration"] = widened(transition.autoSetting->duration);
            } else if (!animation.empty()) {
                setting["useSmartDuration"] = true;
                setting["animation"] = animation;
                if (fromDuration != 0.0f) {
                    setting["duration"] = widened(fromDuration);
                }
            } else {
                setting["useSmartDuration"] = true;
                // Without an animation the state's fade decides, and the setting's own duration is
                // the fallback: a fade of 0.5 with a setting of 2 gives 0.5, and no fade gives 2.
                setting["duration"] = widened(fromDuration != 0.0f ? fromDuration : transition.autoSetting->duration);
            }
        }
        return tail(transition, out);
    }

    // `owner` is the state whose caches are filled, or null for a transition's list. With several
    // Fades or several unlooped animations, the last in the list stays in the cache.
    bool runnables(const RunnableList& list, State* owner, Json& out) {
        if (!out.is_array()) {
            return fail("VisualFSM::Serializer<3> -> failed to serialize Runnable");
        }
        for (const Runnable& runnable : list.items) {
            Json& entry = out.emplace_back(object(2));
            const Runnable::Parameters& p = runnable.parameters;
            const std::string text(runnable.text());
            put(entry, "method", runnableMethodName(runnable.method));
            // Four is the longest case, Navigate To: the stage name and three coordinates.
            Json& parameters = put(entry, "parameters", array(4));
            switch (runnable.method) {
            case Runnable::SetActive:
            case Runnable::SetAutoRotate:
                parameters.push_back(p.enabled);
                break;
            case Runnable::PlayAnimation:
                parameters.push_back(text);
                parameters.push_back(p.enabled ? "loop" : "once");
                // A looping animation has no end to time a transition by, so it leaves the cache
                // as it is, even when an earlier entry has set it.
                if (owner && !p.enabled) {
                    owner->animation = text;
                }
                break;
            case Runnable::Fade:
                parameters.push_back(widened(fadeDurationShown(p.amount)));
                parameters.push_back(p.enabled);
                if (owner) {
                    // Cached as written, with 0 raised to 0.001, so that a cached 0 can mean that
                    // there is no Fade.
                    owner->duration = fadeDurationShown(p.amount);
                }
                break;
            case Runnable::SetOpacity:
                parameters.push_back(widened(p.amount));
                break;
            case Runnable::SetFlag:
            case Runnable::UnsetFlag:
                parameters.push_back(text);
                break;
            case Runnable::NavigateTo:
                parameters.push_back(text);
                for (float coordinate : p.position) {
                    parameters.push_back(widened(coordinate));
                }
                break;
            // Codes outside the table are still written, under the name "invalid" and with an
            // empty parameter list, so the entry count matches the list.
            default:
                break;
            }
        }
        return true;
    }

    // A reference is enough, because the writer lives only for the one call that creates it.
    SerializerBase& owner;
    int version;
};

} // namespace

std::unique_ptr<SerializerBase> SerializerBase::create(int version) {
    if (version == 3) {
        return std::make_unique<Serializer<3>>();
    }
    return std::make_unique<Serializer<4>>();
}

template <int Version> bool Serializer<Version>::serialize(FSMProject& project, nlohmann::ordered_json& out) {
    if (!out.is_null() && !out.is_object()) {
        error = true;
        message = "VisualFSM::Serializer<3> -> failed to serialize FSMProject";
        return false;
    }
    return Writer(*this, Version).project(project, out);
}

// The template's body is visible only here, and the header declares both instantiations extern, so
// these lines must provide them.
template class Serializer<3>;
template class Serializer<4>;

} // namespace Tulm::VisualFSM
