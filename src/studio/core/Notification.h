#pragma once

#include <cstdint>
#include <string>

namespace Tulm::Studio {

// What the editor calls to show a toast: an on/off switch, a default duration of 3 seconds, and the level titles
// and icons of the studio. Work on other threads hands its notifications to the main thread first.
//
// Main thread only.
class Notification {
public:
    enum Level : int { DEBUG = 0, INFO = 1, SUCCESS = 2, WARNING = 3, ERROR = 4 };

    static void setEnabled(bool enabled);
    static bool isEnabled();
    // The toast's id, or -1 when notifications are off (nothing is queued).
    static int32_t post(int level, const std::string& title, const std::string& message);
    static void remove(int32_t id);
    // Once a frame inside the main UI screen's frame.
    static void render();
    // Level titles from the UI text table and the studio's icons; runs once at program start.
    static void applyStudioStyles();
};

} // namespace Tulm::Studio
