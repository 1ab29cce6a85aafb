#pragma once

#include <array>
#include <cstdint>

namespace Tulm {
class CameraManipulator;
class Grid;
template <typename A> class OrbitManipulator;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

class Project;

// Keeps the main screen's four orbit cameras together: one centre, elevation and distance, taken from the view the
// user moved last, which turns the others by as much as it turned (each keeps its own heading, and pitch and the
// ranges stay each view's own); follows the current stage's elevation;
// and carries out a "focus" request once, in the frame after it was made. Runs once per frame from a frame
// signal. Main thread only.
class MultiViewCameraSync {
public:
    using Views = std::array<Tulm::CameraManipulator*, 4>;

    static MultiViewCameraSync& instance();

    // One frame over the GlobalContext's project, the main screen's four views and grid 0.
    void update();
    // One frame over the given views (null entries are left out) and grid (may be null).
    void update(Project* project, const Views& views, Tulm::Grid* grid);

    // The front and right views neither rotate nor pan under a one-finger drag, and their grids take the
    // view's distance.
    template <typename A> static void installSideViewRules(Tulm::OrbitManipulator<A>& manipulator, Tulm::Grid& grid);

    Project* lastProject = nullptr;
    int32_t lastChangeCounter = 0;
    double lastElevation = 0.0;
    bool stable = true;
    // Each view's yaw at the end of the last update, and the view it was read from (null: none yet).
    std::array<double, 4> lastYaw{};
    std::array<const Tulm::CameraManipulator*, 4> yawSeen{};
};

} // namespace Tulm::Studio::IntegrationUI
