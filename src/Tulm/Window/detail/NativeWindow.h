#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

// The window services that need the desktop's own window behind an SDL window. Kept in a file of their own:
// SDL_syswm.h pulls Xlib macros that break Filament's headers. Main thread only.

// The X11 window id behind an SDL window, as Filament's OpenGL back end takes it for a swap chain; null (with a log
// line) when SDL cannot say or the window is not an X11 one.
void* TulmStudio_GetNativeWindow(SDL_Window* window);

// The pointer's desktop position and SDL button mask, asked of the X server behind the window. SDL keeps its global
// mouse state from raw motion events, and injected input (a VNC or remote-desktop session, xdotool) sends none:
// that state would stay where the last click was. Without an X11 window, SDL's own answer.
uint32_t TulmStudio_GlobalMouseState(SDL_Window* window, int* x, int* y);

// SDL keeps the buttons from the press and release events it saw. A window manager's move takes the release for
// itself, and SDL then holds the button down: it keeps the pointer grabbed for the window the press went to and
// drops the next press there as no change. Where the server says a button SDL holds is up, this sends SDL that
// release (to the window it has the mouse in, else `window`). Once a frame, before events are read.
void TulmStudio_ReleaseStaleButtons(SDL_Window* window);

// Starts a drag of the window as if the left button had gone down at its relative point (u, v), v measured from the
// top. With a window manager that offers _NET_WM_MOVERESIZE the manager moves the window; without one the window
// follows the pointer here until the left button is up. False when the window cannot be reached.
bool WM_DragStart(SDL_Window* window, float u, float v);

// Whether a window manager runs on the window's display that moves windows on _NET_WM_MOVERESIZE.
bool WM_MovesWindows(SDL_Window* window);
// Whether the window manager has taken the window in (mapped and given WM_STATE): it ignores a move request for
// a window it has not.
bool WM_IsManaged(SDL_Window* window);

// Whether the desktop can give windows an OpenGL swap chain: an X display must open and offer GLX. False with the
// reason otherwise.
bool TulmStudio_HasOpenGL(std::string& reason);

// Lost windows. An X window can be destroyed from outside the program (xdotool windowclose, a crashed window
// manager); every later request about it then draws an X error, whose default handler ends the process. Watched
// windows are exempt: an X error that names one is noted instead, on whichever thread it arrives (the renderer
// has a connection of its own). Each watch makes sure the handler is installed; other errors go on to the one
// before it.
void TulmStudio_WatchWindow(SDL_Window* window);
// The watched native windows that X errors named since the last call (main thread).
std::vector<void*> TulmStudio_TakeReportedWindows();
// Asks the server whether the X window behind a watched SDL window still exists (one round trip).
bool TulmStudio_WindowGone(SDL_Window* window);
// Destroys the SDL window and waits until the server has answered for it, so that no error about it is left
// pending. A window that was lost stays watched: errors about it may still be queued on other connections.
void TulmStudio_DestroyWindow(SDL_Window* window, bool lost);
