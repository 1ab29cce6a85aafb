#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Widgets {

// Short-lived notifications stacked in the bottom-right corner of the main viewport, newest on top. Keeps the
// queue and the five levels' look; the studio's notification front end decides titles, icons and when to post.
//
// Main thread only; `render` inside a frame of the main viewport's UI context.
class Toasts {
public:
    static constexpr int kLevelCount = 5;
    static constexpr double kMinimumDuration = 0.3;
    static constexpr double kFadeTime = 0.15;

    struct Style {
        std::string name;
        std::string icon; // UTF-8 of one icon-font glyph, or empty
        ImVec4 accent;
        ImVec4 background;
    };

    struct Toast {
        int32_t id = 0;
        int32_t level = 0;
        std::string title;   // empty: the level's name
        std::string icon;    // empty: the level's icon
        std::string message; // may be empty
        double start = 0.0;  // UI time in seconds
        double end = 0.0;
    };

    static void setStyleName(int level, std::string name);
    static void setStyleIcon(int level, std::string icon);
    static void setStyleColor(int level, const ImVec4& accent);
    static const Style* style(int level);

    // Queues a copy shown from now for `duration` seconds (at least the minimum); -1 for a level out of range.
    static int32_t add(const Toast& toast, double duration);
    static int32_t addDefault(int level, std::string title, std::string message);
    static bool remove(int32_t id);
    // Starts a queued toast's time again from now, keeping its length; false when there is none.
    static bool restart(int32_t id);
    static const std::vector<Toast>& queue();
    // Draws the toasts and drops those whose time is over.
    static void render();

    // How opaque a toast is at `now`: it fades in over its first and out over its last 0.15 s.
    static float fade(const Toast& toast, double now);
};

} // namespace Tulm::Widgets
