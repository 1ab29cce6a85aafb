#pragma once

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
