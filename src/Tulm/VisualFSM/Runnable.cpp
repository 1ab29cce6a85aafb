/*
 * Turns a runnable's method code and parameters into a line of text with a validity code, and maps
 * method codes to names and back. `describe` first settles an unset method and one the catalog
 * lacks, then formats the parameters by method. Text parameters share one fixed buffer: `setText`
 * fills it, `text` reads up to the terminator, and the bytes behind that hold a pending flag name.
 * Descriptions are literals or scratch text, so callers should use them promptly.
 */
#include "Tulm/VisualFSM/Runnable.h"

#include "Tulm/Core/ScratchText.h"
#include "Tulm/VisualFSM/EditorCatalog.h"
#include "Tulm/VisualFSM/FlagRegistry.h"

#include <cstdio>
#include <cstring>

namespace Tulm::VisualFSM {

namespace {

// A name's position is its method code. The catalog is searched by these same names, so a changed
// spelling makes the method incompatible.
constexpr const char* kMethodNames[] = {"Set Active",      "Play Animation", "Fade",       "Set Opacity",
                                        "Set Auto-Rotate", "Set Flag",       "Unset Flag", "Navigate To"};
constexpr const char* kValidityNames[] = {"NONE", "UNKNOWN", "INVALID", "INCOMPATIBLE", "BAD_PARAMETER"};

const char* onOff(bool value) {
    return value ? "true" : "false";
}

// Each pattern must end in an extra %s for the suffix, which is empty for NONE. An animation
// without a name reads: Play Animation ("", once) - BAD_PARAMETER.
RunnableDescription format(int32_t validity, const char* pattern, auto... arguments) {
    char suffix[32] = "";
    if (validity != Runnable::NONE) {
        std::snprintf(suffix, sizeof(suffix), " - %s", runnableValidityName(validity));
    }
    char* text = ScratchText::next();
    std::snprintf(text, ScratchText::Capacity, pattern, arguments..., suffix);
    return {text, validity};
}

int32_t flagValidity(const Runnable& runnable) {
    if (!runnable.flagRegistry) {
        return Runnable::INVALID;
    }
    // An empty name and one missing from the registry are reported alike; having no registry at
    // all is a different code.
    const std::string_view name = runnable.text();
    return (name.empty() || !runnable.flagRegistry->contains(name)) ? Runnable::BAD_PARAMETER : Runnable::NONE;
}

} // namespace

const char* runnableMethodName(int32_t code) {
    return (code >= 0 && code < int32_t(std::size(kMethodNames))) ? kMethodNames[code] : "invalid";
}

int32_t runnableMethodCode(std::string_view name) {
    for (int32_t code = 0; code < int32_t(std::size(kMethodNames)); ++code) {
        if (name == kMethodNames[code]) {
            return code;
        }
    }
    return Runnable::Invalid;
}

const char* runnableValidityName(int32_t value) {
    return (value >= 0 && value < int32_t(std::size(kValidityNames))) ? kValidityNames[value] : "INVALID";
}

void Runnable::setMethod(int32_t code) {
    // Choosing the method already set keeps its parameters.
    if (code != method) {
        method = code;
        resetParameters();
    }
}

std::string_view Runnable::text() const {
    // The view points into this runnable, so it follows later changes to the buffer.
    return std::string_view(parameters.text, strnlen(parameters.text, textCapacity()));
}

bool Runnable::setText(std::string_view text) {
    // One byte is kept for the terminator: a capacity of 8 would accept 7 characters and refuse 8,
    // leaving the old text untouched.
    if (text.size() >= textCapacity()) {
        return false;
    }
    // Zeroing the whole buffer supplies the terminator and also wipes any pending flag name. The
    // argument must therefore not be a view of this same buffer.
    std::memset(parameters.text, 0, sizeof(parameters.text));
    if (!text.empty()) {
        std::memcpy(parameters.text, text.data(), text.size());
    }
    return true;
}

char* Runnable::pendingFlagText() {
    // With "ab" stored, the pending text starts at offset 3, past the terminator. Check
    // pendingFlagCapacity before writing there.
    return parameters.text + text().size() + 1;
}

size_t Runnable::pendingFlagCapacity() const {
    const size_t used = text().size() + 1;
    // The comparison keeps the unsigned subtraction from wrapping when the text fills the buffer.
    return used < kTextCapacity ? kTextCapacity - used : 0;
}

RunnableDescription Runnable::describe(const Runnable& runnable, const EditorCatalog& catalog) {
    if (runnable.method == Invalid) {
        return {"INVALID", INVALID};
    }
    if (!catalog.hasMethod(runnableMethodName(runnable.method))) {
        return {"INCOMPATIBLE", INCOMPATIBLE};
    }
    const Parameters& p = runnable.parameters;
    // Texts are bounded by their capacity, so a record read from a file without its terminator stays in bounds.
    const std::string_view text = runnable.text();
    const int length = int(text.size());
    switch (runnable.method) {
    case SetActive:
        return format(NONE, "Set Active (%s)%s", onOff(p.enabled));
    case PlayAnimation:
        return format(text.empty() ? BAD_PARAMETER : NONE, "Play Animation (\"%.*s\", %s)%s", length, text.data(),
                      p.enabled ? "loop" : "once");
    case Fade:
        return format(NONE, "%s (%.3f)%s", p.enabled ? "FadeIn" : "FadeOut", double(fadeDurationShown(p.amount)));
    case SetOpacity:
        return format(NONE, "Set Opacity (%.2f)%s", double(p.amount));
    case SetAutoRotate:
        return format(NONE, "Set Auto-Rotate (%s)%s", onOff(p.enabled));
    case SetFlag:
        return format(flagValidity(runnable), "Set Flag (%.*s)%s", length, text.data());
    case UnsetFlag:
        return format(flagValidity(runnable), "Unset Flag (%.*s)%s", length, text.data());
    case NavigateTo:
        return format(text.empty() ? BAD_PARAMETER : NONE, "Navigate To (\"%.*s\", %.1f,%.1f,%.1f)%s", length,
                      text.data(), double(p.position[0]), double(p.position[1]), double(p.position[2]));
    default:
        return {"UNKNOWN", UNKNOWN};
    }
}

} // namespace Tulm::VisualFSM
