#pragma once

namespace Tulm::Studio {

class GlobalContext;

// The start-up steps that build the editor's scene side, each once, before the first frame, on the main thread.

// The four views of the main screen's scene (perspective, top, front, side), each with its orbit camera, grid and
// skybox, and taps and drags made into picks.
void InitializeMultiViewScreen(GlobalContext& global);
// One transform gizmo per view; a drag moves the whole selection and is one history entry.
void InitializeGizmos(GlobalContext& global);
// Taps in the views select what they hit.
void InitializeEventListeners(GlobalContext& global);
// The labeling and link modes under the main scene's root, for the whole run; the link handler, with its route
// joint visitor, is kept as `linkHandler`.
void InitializeInteractionHandlers(GlobalContext& global);
// The plan (`plan`) with the records of the perspective and top views; once a frame it takes the drawing tools'
// confirm and cancel requests.
void InitializePlan(GlobalContext& global);
// Every view's scene draw list draws the editor's overlays of that view.
void InitializeGlobalDrawList(GlobalContext& global);
// Model and point-cloud items show their assets through the engine's model and point-cloud nodes.
void InitializeItemNodeMakers();
// When the engine runs out of entities for nodes that draw, the user reads it once in a toast, not per node.
void InitializeEntityShortageNotice(GlobalContext& global);
// The UI screen covers the drawable; every screen draws at the UI density, kept up to date on resizes. The
// clipboard goes through SDL.
void InitializeScreenUI(GlobalContext& global, int windowWidth, int drawableWidth, int drawableHeight,
                        float uiScale);
// The UI density of a window `windowWidth` points wide over a drawable `drawableWidth` pixels wide.
float UIDensity(int windowWidth, int drawableWidth, float uiScale);

} // namespace Tulm::Studio
