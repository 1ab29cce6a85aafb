#pragma once

#include <string>

// PROJ's context type, so that this header does not pull in proj.h.
typedef struct pj_ctx PJ_CONTEXT;

namespace Tulm::Coord {

// The files PROJ may open: regular files inside Debian's proj-data folder (/usr/share/proj), read only. PROJ opens a
// grid or init file that a definition names by an absolute or relative path directly, past its search paths and
// any file finder, so the confinement sits at PROJ's file interface, which every open passes: whatever a definition
// says, no other file is read and none is written. Any thread may call it; the callbacks keep no state.
class ProjDataFiles {
public:
    // The folder, as PROJ is to search it.
    static const char* folder();

    // Routes every file access of `ctx` through the confinement. False when PROJ refuses the file interface.
    static bool confine(PJ_CONTEXT* ctx);

    // Whether `path` names an existing regular file inside the folder, after resolving links and "..".
    static bool allowed(const char* path);
};

} // namespace Tulm::Coord
