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

// The W steps of both versions; `version` picks how time-based transitions are written.
class Writer {
public:
    Writer(SerializerBase& owner, int version) : owner(owner), version(version) {}

    bool project(FSMProject& project, Json& out) {
        out["version"] = version;
        out["FSMs"] = Json::array();
        out["flags"] = Json::array();
        for (const auto& [uuid, fsm] : project.FSMs) {
            if (!fsm) {
                continue;
            }
            if (!machine(*fsm, out["FSMs"].emplace_back(Json::object()))) {
                return false;
            }
        }
        Json& flags = out["flags"];
        if (!flags.is_array()) {
            return fail("VisualFSM::Serializer<3> -> failed to serialize flags");
        }
        for (const auto& [name, bit] : project.flags.entries()) {
            flags.push_back(name);
        }
        return true;
    }

private:
    bool fail(const char* text) {
        owner.error = true;
        owner.message = text;
        return false;
    }

    bool machine(FSM& fsm, Json& out) {
        if (!out.is_object()) {
            return fail("VisualFSM::Serializer<3> -> failed to serialize FSM");
        }
        out["uuid"] = uuidToBase64(fsm.uuid);
        out["id"] = fsm.id;
        out["name"] = fsm.name;
        out["initialState"] = fsm.initialState ? fsm.initialState->id : -1;
        out["incremental"] = fsm.incremental;
        out["states"] = Json::array();
        out["transitions"] = Json::array();
        // Taken after both keys exist: a key added later may move the object's members.
        Json& states = out["states"];
        Json& transitions = out["transitions"];
        // Every state first: the transitions read the caches the states' runnables set.
        for (State* state : fsm.states) {
            if (!this->state(*state, states.emplace_back(Json::object()))) {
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
            Json& entry = transitions.emplace_back(Json::object());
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
        out["uuid"] = uuidToBase64(state.uuid);
        out["id"] = state.id;
        out["name"] = state.name;
        out["runnables"] = Json::array();
        out["position"] = Json::array({widened(state.position.x), widened(state.position.y)});
        // Set afresh from this write's runnables: a deleted Fade or animation must not leave its value behind.
        state.animation.clear();
        state.duration = 0.0f;
        return runnables(state.runnables, &state, out["runnables"]);
    }

    static Json link(const Link& link) {
        Json out = Json::object();
        out["from"] = link.fromPinId();
        out["to"] = link.toPinId();
        out["prevState"] = link.prevState;
        out["nextState"] = link.nextState;
        return out;
    }

    bool common(const Transition& transition, Json& out) {
        if (!out.is_object()) {
            return fail("VisualFSM::Serializer<3> -> failed to serialize Transition");
        }
        out["uuid"] = uuidToBase64(transition.uuid);
        out["id"] = transition.id;
        out["name"] = transition.name;
        return true;
    }

    bool tail(Transition& transition, Json& out) {
        if (transition.name == kTriggerCheckFlags) {
            Json& terms = out["appendices"]["flagCheck"] = Json::array();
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
        out["runnables"] = Json::array();
        return runnables(transition.runnables, nullptr, out["runnables"]);
    }

    bool transitionV3(Transition& transition, const State* from, Json& out) {
        if (!common(transition, out)) {
            return false;
        }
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
            const std::string& animation = from ? from->animation : noAnimation;
            const float fromDuration = from ? from->duration : 0.0f;
            if (!transition.autoSetting) {
                setting["useSmartDuration"] = false;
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
                setting["duration"] = widened(fromDuration != 0.0f ? fromDuration : transition.autoSetting->duration);
            }
        }
        return tail(transition, out);
    }

    bool runnables(const RunnableList& list, State* owner, Json& out) {
        if (!out.is_array()) {
            return fail("VisualFSM::Serializer<3> -> failed to serialize Runnable");
        }
        for (const Runnable& runnable : list.items) {
            Json& entry = out.emplace_back(Json::object());
            if (!entry.is_object()) {
                return fail("VisualFSM::Serializer<3> -> failed to serialize Runnable");
            }
            const Runnable::Parameters& p = runnable.parameters;
            const std::string text(runnable.text());
            entry["method"] = runnableMethodName(runnable.method);
            Json& parameters = entry["parameters"] = Json::array();
            switch (runnable.method) {
            case Runnable::SetActive:
            case Runnable::SetAutoRotate:
                parameters.push_back(p.enabled);
                break;
            case Runnable::PlayAnimation:
                parameters.push_back(text);
                parameters.push_back(p.enabled ? "loop" : "once");
                if (owner && !p.enabled) {
                    owner->animation = text;
                }
                break;
            case Runnable::Fade:
                parameters.push_back(widened(fadeDurationShown(p.amount)));
                parameters.push_back(p.enabled);
                if (owner) {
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
            default:
                break;
            }
        }
        return true;
    }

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

template class Serializer<3>;
template class Serializer<4>;

} // namespace Tulm::VisualFSM
