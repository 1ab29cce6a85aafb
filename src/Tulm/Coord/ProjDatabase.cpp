#include "Tulm/Coord/detail/ProjDatabase.h"

#include "EmbeddedResources.h"
#include "Tulm/Coord/detail/EmbeddedVfs.h"
#include "Tulm/Coord/detail/ProjDataFiles.h"
#include "Tulm/Core/Logger.h"

#include <proj.h>

namespace Tulm::Coord {

namespace {

void logProj(void*, int level, const char* message) {
    Logger::instance()->log(level <= PJ_LOG_ERROR ? Logger::DEBUG : Logger::VERBOSE, "PROJ -> {}",
                            message ? message : "");
}

} // namespace

PJ_CONTEXT* ProjDatabase::createContext() {
    const auto image = EmbeddedResources::find("proj/proj.db");
    if (image.empty() || !EmbeddedVfs::serve(kPath, image)) {
        Logger::warn("ProjDatabase::createContext() -> failed to load proj.db : {}", "not embedded");
        return nullptr;
    }
    PJ_CONTEXT* ctx = proj_context_create();
    if (!ctx)
        return nullptr;
    proj_log_func(ctx, nullptr, logProj);
    // Debian's proj-data folder (read-only, owned by root) is the only place PROJ looks for grids, init files and
    // proj.ini, whatever PROJ_DATA or the user's own PROJ folder hold, and the only one it may read from.
    // Grid-based datum shifts need its grids.
    if (!ProjDataFiles::confine(ctx)) {
        Logger::warn("ProjDatabase::createContext() -> file access not confined : {}", ProjDataFiles::folder());
        proj_context_destroy(ctx);
        return nullptr;
    }
    // The folder first: turning the network off reads proj.ini, which must come from there.
    const char* const paths[] = {ProjDataFiles::folder()};
    proj_context_set_search_paths(ctx, 1, paths);
    proj_context_set_enable_network(ctx, 0);
    proj_context_set_sqlite3_vfs_name(ctx, EmbeddedVfs::kName);
    if (!proj_context_set_database_path(ctx, kPath, nullptr, nullptr)) {
        Logger::warn("ProjDatabase::createContext() -> failed to load proj.db : {}",
                     proj_context_errno_string(ctx, proj_context_errno(ctx)));
        proj_context_destroy(ctx);
        return nullptr;
    }
    return ctx;
}

PJ_CONTEXT* ProjDatabase::sharedContext() {
    static PJ_CONTEXT* const shared = createContext();
    return shared;
}

} // namespace Tulm::Coord
