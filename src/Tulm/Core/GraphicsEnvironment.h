#pragma once

namespace Tulm {

// Settles the process environment for the OpenGL driver. Must run before the first Filament engine is created.
void prepareGraphicsEnvironment();

} // namespace Tulm
