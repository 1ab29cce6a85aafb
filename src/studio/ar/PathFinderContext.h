#pragma once

#include "route/RouteRemoteClient.h"

namespace Tulm::Studio::IntegrationUI {

// The project's path-finding state, owned by its AR appendix. It holds the remote route service's address and
// tolerance, which the project file stores with the appendix; the path-finding mode that asks the routes is not
// part of the studio yet.
class PathFinderContext {
public:
    Tulm::Route::RouteRemoteClient remote;
};

} // namespace Tulm::Studio::IntegrationUI
