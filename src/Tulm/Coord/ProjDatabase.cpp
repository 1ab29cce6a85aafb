#include "Tulm/Coord/detail/ProjDatabase.h"

#include "EmbeddedResources.h"
#include "Tulm/Coord/detail/EmbeddedVfs.h"
#include "Tulm/Core/Logger.h"

#include <proj.h>

namespace Tulm::Coord {

namespace {

// Under /proc/self nobody can create it, so PROJ's file look-ups (grids, proj.ini, init files) find nothing.
constexpr const char* kNoDataFolder = "/proc/self/velmora-no-proj-data";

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
    proj_context_set_enable_network(ctx, 0);
    const char* const paths[] = {kNoDataFolder};
    proj_context_set_search_paths(ctx, 1, paths);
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
