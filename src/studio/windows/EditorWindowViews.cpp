/*
 * Keeps one view function per window id in a map built on first use. Installing under a known id
 * replaces its view, and a null id is ignored.
 */
#include "studio/windows/EditorWindowViews.h"

#include <map>
#include <string>

namespace Tulm::Studio::IntegrationUI {

namespace {

std::map<std::string, EditorWindowView, std::less<>>& installedEditorWindowViews() {
    static std::map<std::string, EditorWindowView, std::less<>> installed;
    return installed;
}

} // namespace

void SetEditorWindowView(const char* windowId, EditorWindowView view) {
    if (windowId) {
        installedEditorWindowViews()[windowId] = std::move(view);
    }
}

const EditorWindowView* EditorWindowViewOf(const char* windowId) {
    if (!windowId) {
        return nullptr;
    }
    auto& views = installedEditorWindowViews();
    auto it = views.find(windowId);
    // Map entries don't move, so the pointer stays valid while views for other ids are added.
    return it == views.end() || !it->second ? nullptr : &it->second;
}

} // namespace Tulm::Studio::IntegrationUI
