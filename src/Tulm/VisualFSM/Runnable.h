#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace Tulm::VisualFSM {

class EditorCatalog;
class FlagRegistry;

// A one-line description of a runnable and its verdict (Runnable::Validity). The text lives in a scratch text
// buffer: valid until eight more are taken.
struct RunnableDescription {
    const char* text = "";
    int32_t validity = 0;
};

// One action of a state ("Play Animation" and its parameters); transitions carry runnables too, which are only
// stored and copied. A plain record, copied bytewise: texts are fixed arrays, and every method's parameters
// share one storage, so a method change resets them together. Editing changes the record in place. Main thread
// only.
struct Runnable {
    enum Method : int32_t {
        Invalid = -1,
        SetActive = 0,
        PlayAnimation = 1,
        Fade = 2,
        SetOpacity = 3,
        SetAutoRotate = 4,
        SetFlag = 5,
        UnsetFlag = 6,
        NavigateTo = 7,
    };
    enum Validity : int32_t { NONE = 0, UNKNOWN = 1, INVALID = 2, INCOMPATIBLE = 3, BAD_PARAMETER = 4 };

    // Text capacities, the terminating zero included.
    static constexpr size_t kAnimationCapacity = 98;
    static constexpr size_t kTextCapacity = 100;

    struct Parameters {
        // Set Active's active, Play Animation's loop, Fade's fade in, Set Auto-Rotate's enabled.
        bool enabled = false;
        // Fade's duration in seconds, Set Opacity's opacity.
        float amount = 0.0f;
        // Play Animation's animation name, Set Flag's and Unset Flag's flag name, Navigate To's stage name. While
        // a Set Flag's list is open, the name being typed for a new flag follows the chosen name's terminator.
        char text[kTextCapacity] = {};
        // Navigate To's position, apart from the stage name.
        float position[3] = {};
    };

    int32_t method = Invalid;
    Parameters parameters;
    // The project's flags for a state's runnables; null for a transition's.
    FlagRegistry* flagRegistry = nullptr;

    // Resets the parameters when the method changes.
    void setMethod(int32_t code);
    void resetParameters() { parameters = Parameters{}; }
    // The text capacity of the current method.
    size_t textCapacity() const { return method == PlayAnimation ? kAnimationCapacity : kTextCapacity; }
    std::string_view text() const;
    // False, changing nothing, when the text does not fit the method's capacity.
    bool setText(std::string_view text);
    // The new-flag text stored after the chosen flag name, and its capacity; capacity 0 when there is no room.
    char* pendingFlagText();
    size_t pendingFlagCapacity() const;

    static RunnableDescription describe(const Runnable& runnable, const EditorCatalog& catalog);
    // The method selector and the method's parameter editor of the runnable at `index` of its list.
    void renderEditor(int index);
};
static_assert(std::is_trivially_copyable_v<Runnable>);

// A Fade of 0 seconds is shown, described and written as the shortest fade there is.
inline float fadeDurationShown(float duration) {
    return duration == 0.0f ? 0.001f : duration;
}

// "invalid" for codes outside the table.
const char* runnableMethodName(int32_t code);
// -1 for names outside the table (exact, case-sensitive).
int32_t runnableMethodCode(std::string_view name);
// "INVALID" for values outside 0 to 4.
const char* runnableValidityName(int32_t value);

} // namespace Tulm::VisualFSM
