/*
 * Keeps one process-wide queue of timed messages and draws it as small windows without input.
 * Adding stamps a copy with an id and with start and end times from the UI clock; rendering walks
 * the queue from oldest to newest, erases what has ended and stacks the rest upwards. A toast's
 * level is checked once on entry, and later steps index the styles by it unchecked. Empty titles
 * and icons are looked up at draw time, so a change of style also reaches toasts already queued.
 */
#include "Tulm/UI/Toasts.h"

#include "Tulm/Core/Logger.h"

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

namespace Tulm::Widgets {

namespace {

struct ToastState {
    // Indexed by level; the order must match the level names that add writes to the log.
    std::array<Toasts::Style, Toasts::kLevelCount> styles = {{
        {"Verbose", "", ImVec4(1, 1, 1, 1), ImVec4(0.25f, 0.25f, 0.25f, 1)},
        {"Info", "", ImVec4(1, 1, 1, 1), ImVec4(0.25f, 0.25f, 0.25f, 1)},
        {"Success", "", ImVec4(0, 1, 0, 1), ImVec4(0, 0.5f, 0, 1)},
        {"Warning", "", ImVec4(1, 1, 0, 1), ImVec4(0.25f, 0.25f, 0, 1)},
        {"Error", "", ImVec4(1, 0, 0, 1), ImVec4(0.5f, 0, 0, 1)},
    }};
    std::vector<Toasts::Toast> queue;
    // Starts at 1, so the first id differs from the 0 of a fresh Toast and from the -1 of a
    // refused one.
    int32_t nextId = 1;
};

ToastState& state() {
    static ToastState instance;
    return instance;
}

bool validLevel(int level) {
    return level >= 0 && level < Toasts::kLevelCount;
}

} // namespace

void Toasts::setStyleName(int level, std::string name) {
    if (validLevel(level)) {
        state().styles[level].name = std::move(name);
    }
}

void Toasts::setStyleIcon(int level, std::string icon) {
    if (validLevel(level)) {
        state().styles[level].icon = std::move(icon);
    }
}

void Toasts::setStyleColor(int level, const ImVec4& accent) {
    if (validLevel(level)) {
        state().styles[level].accent = accent;
    }
}

// The pointer leads into static storage, so it stays valid and shows later changes made by the
// setters.
const Toasts::Style* Toasts::style(int level) {
    return validLevel(level) ? &state().styles[level] : nullptr;
}

int32_t Toasts::add(const Toast& toast, double duration) {
    if (!validLevel(toast.level)) {
        Logger::warn("Widgets::Toasts::add() -> level out of range : {}", toast.level);
        return -1;
    }
    ToastState& s = state();
    Toast copy = toast;
    copy.id = s.nextId++;
    // GetTime needs a current UI context; without one the toast starts at time 0.
    copy.start = ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
    // A duration of 0.1 is raised to 0.3, which is twice the fade time, so fading in and fading
    // out do not overlap.
    copy.end = copy.start + std::max(duration, kMinimumDuration);
    // Said in the program's own words whatever the locale's titles, for whoever reads the log for the toast.
    static const char* const levels[kLevelCount] = {"Verbose", "Info", "Success", "Warning", "Error"};
    Logger::debug("Widgets::Toasts::add() -> toast {} : {} : {}", copy.id, levels[copy.level],
                  copy.title.empty() ? s.styles[copy.level].name : copy.title);
    s.queue.push_back(std::move(copy));
    return s.queue.back().id;
}

int32_t Toasts::addDefault(int level, std::string title, std::string message) {
    Toast toast;
    toast.level = level;
    toast.title = std::move(title);
    toast.message = std::move(message);
    return add(toast, 3.0);
}

bool Toasts::remove(int32_t id) {
    auto& queue = state().queue;
    auto found = std::find_if(queue.begin(), queue.end(), [id](const Toast& t) { return t.id == id; });
    if (found == queue.end()) {
        return false;
    }
    // Erasing shifts the later toasts down by one, which invalidates references and iterators
    // taken from queue().
    queue.erase(found);
    return true;
}

bool Toasts::restart(int32_t id) {
    auto& queue = state().queue;
    auto found = std::find_if(queue.begin(), queue.end(), [id](const Toast& t) { return t.id == id; });
    if (found == queue.end()) {
        return false;
    }
    const double length = found->end - found->start;
    found->start = ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
    found->end = found->start + length;
    return true;
}

// Gives out the live queue, not a snapshot: add, remove and render change it under the caller.
const std::vector<Toasts::Toast>& Toasts::queue() {
    return state().queue;
}

// The end is tested before the start, so fading out wins where both could apply. For a toast from
// 0 to 3, time 0.075 gives 0.5, time 1 gives 1 and time 2.925 gives 0.5 again. A time before the
// start is clamped to 0.
float Toasts::fade(const Toast& toast, double now) {
    double value = 1.0;
    if (now > toast.end) {
        value = 0.0;
    } else if (now > toast.end - kFadeTime) {
        value = (toast.end - now) / kFadeTime;
    } else if (now <= toast.start + kFadeTime) {
        value = (now - toast.start) / kFadeTime;
    }
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

void Toasts::render() {
    ToastState& s = state();
    const double now = ImGui::GetTime();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 corner = viewport->Pos + viewport->Size;
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMouseInputs |
                                   ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus |
                                   // A toast only tells: the window the user works in keeps the keys.
                                   ImGuiWindowFlags_NoFocusOnAppearing;

    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 20));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10.0f);
    float offset = 0.0f;
    for (auto it = s.queue.begin(); it != s.queue.end();) {
        // A toast whose end equals now is still drawn, fully transparent, and goes in a later
        // frame.
        if (it->end < now) {
            it = s.queue.erase(it);
            continue;
        }
        const Toast& toast = *it;
        const Style& style = s.styles[toast.level];
        const float alpha = fade(toast, now);

        ImGui::SetNextWindowBgAlpha(alpha);
        // The pivot (1, 1) pins the window's bottom-right corner, so a toast grows up and to the
        // left as its text gets longer.
        ImGui::SetNextWindowPos(ImVec2(corner.x - 20.0f, corner.y - 20.0f - offset), ImGuiCond_Always, ImVec2(1, 1));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, style.background);
        char name[32];
        // The id in the name keeps a toast on its own window when older ones leave the queue; the
        // leading ## marks it as an id, not a label.
        std::snprintf(name, sizeof(name), "##toast.%d", toast.id);
        ImGui::Begin(name, nullptr, flags);
        // A toast made before the windows around it (the sign-in's, made on the landing) would stay under them.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        ImGui::PushTextWrapPos(viewport->Size.x / 3.0f);
        ImVec4 text = ImGui::GetStyle().Colors[ImGuiCol_Text];
        // Text, icon and background share one alpha, so the toast fades as a whole.
        text.w = alpha;
        ImGui::PushStyleColor(ImGuiCol_Text, text);

        const std::string& icon = toast.icon.empty() ? style.icon : toast.icon;
        const std::string& title = toast.title.empty() ? style.name : toast.title;
        if (!icon.empty()) {
            ImVec4 accent = style.accent;
            accent.w = alpha;
            ImGui::PushStyleColor(ImGuiCol_Text, accent);
            ImGui::TextUnformatted(icon.c_str());
            ImGui::PopStyleColor();
            if (!title.empty()) {
                ImGui::SameLine();
            }
        }
        if (!title.empty()) {
            ImGui::TextUnformatted(title.c_str());
            if (!toast.message.empty()) {
                ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 5.0f);
            }
        }
        if (!toast.message.empty()) {
            ImGui::TextUnformatted(toast.message.c_str());
        }

        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
        // Read before End, while the toast is still the current window. It feeds the offset of the
        // next one: heights 60 and 80 give offsets 0, 70 and 160.
        const float height = ImGui::GetWindowHeight();
        ImGui::End();
        ImGui::PopStyleColor();
        offset += height + 10.0f;
        ++it;
    }
    ImGui::PopStyleVar(2);
}

} // namespace Tulm::Widgets
