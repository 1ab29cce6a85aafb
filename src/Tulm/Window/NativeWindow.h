#pragma once

struct SDL_Window;

namespace Tulm {

// The X11 window id behind an SDL window, as Filament's OpenGL back end takes it; null when SDL cannot say.
// Kept in a file of its own: SDL_syswm.h pulls Xlib macros that break Filament's headers.
void* nativeWindowHandle(SDL_Window* window);

} // namespace Tulm
