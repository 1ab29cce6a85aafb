#pragma once

namespace Tulm::UI {
class ScreenUI;
}

namespace Tulm::Studio {

class GlobalContext;
class Window;

// The editor's per-frame driver. Until the program version is allowed and someone is signed in it shows only the
// update-required or the sign-in form (with the confirm boxes and toasts over them); nothing of the editor runs.
// Once both have passed it flushes the queued commands, runs the shortcuts and expansions, draws the editor frame
// through `GlobalContext::Render`, gives the centre of the dock layout to the 3D views and keeps the gizmos on the
// selection. Main thread only.
namespace EditorFrame {

// How many pictures a second the sign-in landing draws. Its field changes the whole window in each, which a
// software renderer pays for pixel by pixel (some 45 ms of a core for each picture of a 1600 x 1000 window on
// llvmpipe): 7 a second move the slow, soft field smoothly enough while someone works on the form, 1.5 keep it
// moving for nobody at a fifth of the cost, once LandingAwake seconds have gone by without a key, a click or the
// pointer moving (and since the first frame).
constexpr float LandingRate = 7.0f;
constexpr float LandingIdleRate = 1.5f;
constexpr double LandingAwake = 5.0;

// The UI screen's callback, once per frame inside the UI frame.
void Callback(UI::ScreenUI* screen, void* userData);

// One frame for `global`; `inFrame` says whether the UI library is inside its frame. Returns whether the editor
// ran (version allowed and signed in).
bool Run(GlobalContext& global, bool inFrame);

// Installs the callback on the UI screen and the redraw predicate on the main window's engine window.
void Install(GlobalContext& global);

// Attaches every view's gizmo to the selection's first object when it is a gizmo target and the select tool is
// on, and detaches them otherwise.
void AttachGizmos(GlobalContext& global);

} // namespace EditorFrame

} // namespace Tulm::Studio
