#include "studio/core/Notification.h"

#include "Tulm/Core/TextTable.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Toasts.h"

#include <vector>

namespace Tulm::Studio {

namespace {

// Toasts posted since the last frame drew. A modal file dialog blocks the loop, and its callback posts before the
// frame that follows counts the whole time the dialog was up: without a new start the toast would be over before
// it was ever drawn.
std::vector<int32_t>& unshown() {
    static std::vector<int32_t> ids;
    return ids;
}

bool& enabledFlag() {
    static bool enabled = true;
    return enabled;
}

// Before any text file is loaded, so the titles are the keys themselves; they are not re-read on a locale change.
const bool stylesApplied = [] {
    Notification::applyStudioStyles();
    return true;
}();

} // namespace

void Notification::applyStudioStyles() {
    static const char* const keys[] = {"Debug", "Info", "Success", "Warning", "Error"};
    static const char* const icons[] = {Icons::Debug, Icons::Info, Icons::Success, Icons::Warning, Icons::Error};
    TextTable& table = TextTable::instance();
    for (int level = 0; level < Widgets::Toasts::kLevelCount; ++level) {
        Widgets::Toasts::setStyleName(level, TextTable::lookup(table.current(), keys[level]));
        Widgets::Toasts::setStyleIcon(level, icons[level]);
    }
}

void Notification::setEnabled(bool enabled) {
    enabledFlag() = enabled;
}
bool Notification::isEnabled() {
    return enabledFlag();
}

int32_t Notification::post(int level, const std::string& title, const std::string& message) {
    (void)stylesApplied;
    if (!enabledFlag()) {
        return -1;
    }
    const int32_t id = Widgets::Toasts::addDefault(level, title, message);
    if (id > 0) {
        unshown().push_back(id);
    }
    return id;
}

void Notification::remove(int32_t id) {
    Widgets::Toasts::remove(id);
}

void Notification::render() {
    for (const int32_t id : unshown()) {
        Widgets::Toasts::restart(id);
    }
    unshown().clear();
    Widgets::Toasts::render();
}

} // namespace Tulm::Studio
