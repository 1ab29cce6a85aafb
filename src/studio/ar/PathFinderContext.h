#pragma once

#include "route/RouteLocalClient.h"
#include "route/RouteRemoteClient.h"

#include <math/vec3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Project;
class Stage;

// One end of a route to test: a point on a stage's floor. All zero is unset.
struct PathEndpoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    Stage* stage = nullptr;

    bool operator==(const PathEndpoint&) const = default;
};

// One stage's part of a found route, in route order; its points lie on that stage's floor. `stage` is null when
// the route named an area no stage of the project has (a remote service's), and its points keep their height.
struct PathSegment {
    std::vector<filament::math::double3> points;
    Stage* stage = nullptr;
};

// The route testing of a project, owned by its AR appendix: the two ends the author picked, the route last found
// between them, and the two route clients that find one: in process over the project's own route graph, or
// through the routing web service the project names. The local graph is rebuilt lazily, on the next local search
// after a stage, layer, geometry, graph node or graph edge changed, a path-finder configuration changed, or a
// stage or the project was pointed at another configuration. A remote request holds the frame until the service
// answers, at most the HTTP layer's time limit. Main thread only.
class PathFinderContext {
public:
    enum ClientType : int32_t { Local = 0, Remote = 1 };
    // What the next tap on a floor sets.
    enum PickTarget : int32_t { PickStart = 0, PickEnd = 1, PickNothing = 2 };

    PathFinderContext();
    ~PathFinderContext();
    PathFinderContext(const PathFinderContext&) = delete;
    PathFinderContext& operator=(const PathFinderContext&) = delete;

    // Once a frame: follows the project and marks the local graph stale when what it is built from changed.
    void update(Project* current);
    // Each stores a different endpoint and drops the route found for the old one.
    void setStart(const PathEndpoint& endpoint);
    void setEnd(const PathEndpoint& endpoint);
    // The local client's type, and the remote one's only when the local one changed.
    void setConnectionType(int32_t type);
    void setRemoteUrl(const std::string& url);
    void setRemoteTolerance(double tolerance);
    // Both ends lie on stages that are still in the project.
    bool hasValidEndpoints() const;
    // Fills the local client from the project's stages: their path settings, the outer rings of the single
    // polygons of the shape layers the settings name, and the nodes, edges and joints of their route layers.
    void buildLocalGraph();
    // The route between the ends through the chosen client, grouped by stage into `results`; false, with no
    // results, when an end is not on a live stage or the client found nothing.
    bool findPath();
    // The "Path Finder" section of the tool panel; SPACE cycles the pick target and RETURN finds the path,
    // except while a text field has the keyboard.
    void renderPanel();
    void renderEndpointRow(PathEndpoint& endpoint, int index);
    // What `findPath` does for the panel's button and RETURN: a route that is not found is said in a toast.
    void findPathAndReport();

    // The local client's area of a stage: the stage's uuid, so that stages of one name stay apart.
    static std::string areaName(const Stage& stage);

    Project* project = nullptr;
    PathEndpoint start;
    PathEndpoint end;
    std::vector<PathSegment> results;
    int32_t clientType = Local;
    std::unique_ptr<Route::RouteLocalClient> localClient;
    std::unique_ptr<Route::RouteRemoteClient> remoteClient;
    int32_t pickTarget = PickStart;
    // The change counters of the route graph's classes at the last look.
    uint32_t changeHash = 0;
    // The path-finder configurations in force per stage at the last look.
    uint32_t configHash = 0;
    bool localGraphDirty = true;

private:
    uint32_t effectiveConfigHash() const;
};

} // namespace Tulm::Studio::IntegrationUI
