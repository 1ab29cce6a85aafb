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

// Starts a drag of the window as if the left button had gone down at its relative point (u, v), v measured from the
// top. With a window manager that offers _NET_WM_MOVERESIZE the manager moves the window; without one the window
// follows the pointer here until the left button is up. False when the window cannot be reached.
bool WM_DragStart(SDL_Window* window, float u, float v);

// Whether a window manager runs on the window's display that moves windows on _NET_WM_MOVERESIZE.
bool WM_MovesWindows(SDL_Window* window);

// The pointer's position on the screen and SDL's mask of the buttons held, asked of the X server: SDL's own global
// mouse state is refreshed only by some input events, and keeps the point of the press while a button is held
// under Xvfb. Falls back to SDL's state when the window is not an X11 one (or null).
uint32_t WM_QueryPointer(SDL_Window* window, int& x, int& y);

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
