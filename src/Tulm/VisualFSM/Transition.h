#pragma once

#include "Tulm/VisualFSM/Component.h"
#include "Tulm/VisualFSM/Link.h"
#include "Tulm/VisualFSM/RunnableList.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tulm::VisualFSM {

class FlagRegistry;

// The setting of a time-based ("Wait For Seconds") transition.
struct AutoSetting {
    bool useSmartDuration = true;
    float duration = 0.0f;
};

// One term of a "Check Flags" condition: term 0 is the flag, optionally negated; each later one joins its
// optionally negated flag to what precedes with AND or OR. This system stores the condition but never evaluates
// it; it only checks that the flags it names exist.
struct FlagCheck {
    enum Operator : int32_t { None = -1, Not = 0, And = 1, Or = 2 };

    int32_t binary = None;
    int32_t unary = None;
    std::string flag = "-";

    bool operator==(const FlagCheck&) const = default;
};

// "-" for None and every code outside the table.
const char* flagOperatorName(int32_t code);
// -1 for names outside "-", "NOT", "AND", "OR".
int32_t flagOperatorCode(std::string_view name);

// A directed link of a state machine from an output pin of one state to the input pin of another, with its
// trigger (held as `name`) and the trigger's settings. Main thread only.
class Transition : public Component {
public:
    Transition(FSMProject* project, Component* parent);

    bool isTransition() const override { return true; }
    Transition* asTransition() override { return this; }
    const Transition* asTransition() const override { return this; }
    bool copyTo(Component* target) override;
    int32_t kind() const override { return 2; }
    // The canvas view and the property panel (the node canvas must be current).
    void renderNode() override;
    void renderProperties() override;

    // No trigger, or a "Check Flags" condition naming a flag the registry lacks: drawn red.
    bool isInvalid() const;

    Link link;
    RunnableList runnables;
    bool isAuto = false;
    // The time-based setting ("auto" in the JSON); absent until first shown or read.
    std::optional<AutoSetting> autoSetting;
    FlagRegistry* flagRegistry = nullptr;
    std::vector<FlagCheck> flagCheck{FlagCheck{}};
};

} // namespace Tulm::VisualFSM
