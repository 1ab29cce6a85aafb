#pragma once

// PROJ's context type, so that this header does not pull in proj.h.
typedef struct pj_ctx PJ_CONTEXT;

namespace Tulm::Coord {

// PROJ contexts on the coordinate database the program carries (PROJ's proj.db, embedded at build time), read in
// place from memory through EmbeddedVfs. A context made here never reaches the network. Its one search path is
// the folder of Debian's proj-data (/usr/share/proj), read only: grid-based datum shifts find their grids there,
// while PROJ_DATA and the user's PROJ folder change nothing, and PROJ opens no file outside it (ProjDataFiles). A
// definition that names a file by path is refused before it reaches PROJ (`definitionNamesFile`).
class ProjDatabase {
public:
    // The name under which the embedded database is served.
    static constexpr const char* kPath = "/embedded/proj/proj.db";

    // A new context reading the embedded database, owned by the caller (proj_context_destroy), or null.
    static PJ_CONTEXT* createContext();

    // The one context shared by the catalogue and by transformers made with the shared flag; made on first use
    // (safely when threads race to it) and never destroyed. Use it on the main thread only.
    static PJ_CONTEXT* sharedContext();
};

} // namespace Tulm::Coord
