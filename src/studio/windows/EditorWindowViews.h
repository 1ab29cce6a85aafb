#pragma once

#include <functional>

namespace Tulm::Studio::IntegrationUI {

// The editor's seven tool windows with their stable ids; the part of a window label after "###".
namespace EditorWindowId {
inline constexpr const char* Hierarchy = "window.stage";
inline constexpr const char* Table = "window.table";
inline constexpr const char* Editable = "window.editable";
inline constexpr const char* History = "window.history";
inline constexpr const char* Message = "window.message";
inline constexpr const char* Asset = "window.asset";
inline constexpr const char* StreetViewer = "window.viewer.street";
} // namespace EditorWindowId

// A window's content: the view the editor part that owns it installs. Views of windows without one draw a small
// stand-in; the street viewer's view opens its window itself, under `label`, only while it has something to
// show. The views register here, below the shell that draws the windows, so that a window's owner needs only this.
using EditorWindowView = std::function<void(const char* label)>;
void SetEditorWindowView(const char* windowId, EditorWindowView view);
// The view installed for `windowId`; null when none is, or an empty one was.
const EditorWindowView* EditorWindowViewOf(const char* windowId);

} // namespace Tulm::Studio::IntegrationUI
