/*
 * Each frame picks one leading camera and copies its centre, elevation and distance to the other
 * views, passing its yaw on as a relative turn. A focus request comes first; otherwise a changed
 * project or stage elevation makes view 0 lead, and in a settled frame the first view with pending
 * changes does. The yaws recorded at the end of one update are the base for the turn in the next,
 * so the recording has to come after the followers have moved.
 */
#include "studio/shell/MultiViewCameraSync.h"

#include "studio/core/GlobalContext.h"
#include "studio/document/Locatable.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"

#include "Tulm/Draw/Grid.h"
#include "Tulm/Scene/CameraManipulator.h"
#include "Tulm/Scene/OrbitManipulator.h"
#include "Tulm/Scene/Screen.h"

#include <math/vec3.h>

#include <algorithm>
#include <cmath>

namespace Tulm::Studio::IntegrationUI {

using filament::math::double3;

MultiViewCameraSync& MultiViewCameraSync::instance() {
    static MultiViewCameraSync sync;
    return sync;
}

void MultiViewCameraSync::update() {
    GlobalContext* global = GlobalContext::Instance();
    Views views{};
    Tulm::Screen* main = global->mainScreen;
    const size_t count = main ? main->groupScreens().size() : 0;
    // Slots past the screens that exist stay null, which the update below skips.
    for (size_t i = 0; i < views.size() && i < count; ++i) {
        views[i] = main->getSubScreen(i)->getCameraManipulator();
    }
    update(global->project, views, global->GetGrid(0));
}

namespace {

// The turn from yaw `from` to `to` the short way round, in (-pi, pi].
double turnBetween(double from, double to) {
    // From 3.0 to -3.0 the plain difference is -6.0; the remainder makes it about 0.283, the short
    // way across pi.
    double turn = std::remainder(to - from, 2.0 * M_PI);
    return turn == -M_PI ? M_PI : turn;
}

// The first view with parameter changes pending, brought up to date; null when none moved.
Tulm::CameraManipulator* findMaster(const MultiViewCameraSync::Views& views) {
    for (Tulm::CameraManipulator* view : views) {
        // If several views are pending, the lowest index wins and the others take over its values.
        if (view && view->isDirty()) {
            view->update();
            return view;
        }
    }
    return nullptr;
}

} // namespace

void MultiViewCameraSync::update(Project* project, const Views& views, Tulm::Grid* grid) {
    // Returning this early leaves a focus request in the context for a later frame that has a
    // project.
    if (!project) {
        return;
    }
    stable = true;
    if (project != lastProject || project->changeCounter() != lastChangeCounter) {
        lastProject = project;
        lastChangeCounter = project->changeCounter();
        stable = false;
    }

    // Taken and cleared at once: a request made twice in a frame runs once, for the object named last.
    GlobalContext* global = GlobalContext::Instance();
    auto* requested = static_cast<Identifiable*>(global->GetObject("focus"));
    global->SetObject("focus", nullptr);
    Locatable* focus = requested ? requested->asLocatable() : nullptr;

    Tulm::CameraManipulator* master = nullptr;
    if (focus) {
        focus->focus();
        // Cancels a project change noted above, so view 0 does not take the lead from the focused
        // view. A new stage elevation is not read in this branch and is picked up by the next
        // frame without a request.
        stable = true;
        project->selection().focused = focus;
        master = findMaster(views);
    } else {
        project->selection().focused = nullptr;
        const Stage* stage = project->selection().currentStage();
        if (stage && double(stage->elevation) != lastElevation) {
            lastElevation = stage->elevation;
            stable = false;
        }
        if (stable) {
            master = findMaster(views);
        } else if ((master = views[0]) != nullptr) {
            double3 center;
            if (master->getParameter("center", center)) {
                // The height goes into the elevation parameter alone: a centre of (3, 2, 5) on a
                // stage at 4 becomes (3, 0, 5) with elevation 4.
                master->setParameter("center", double3(center.x, 0.0, center.z));
                master->setParameter("elevation", lastElevation);
            }
            master->update();
        }
    }

    if (grid && grid->elevation != float(lastElevation)) {
        grid->setElevation(float(lastElevation));
    }

    double3 center;
    double elevation = 0.0, distance = 0.0, yaw = 0.0;
    // A master lacking one of the four parameters leads nobody, so the followers never get a
    // partial set.
    const bool lead = master && master->getParameter("center", center) &&
                      master->getParameter("elevation", elevation) && master->getParameter("distance", distance) &&
                      master->getParameter("yaw", yaw);
    if (lead) {
        // The others turn by as much as the master turned, each from its own heading: the views keep the headings
        // they were set up with (the top view north up beside the perspective view's 45 degrees).
        const size_t m = size_t(std::find(views.begin(), views.end(), master) - views.begin());
        // A view not recorded last time, or replaced since, has no earlier yaw to compare with and
        // turns nobody. Otherwise a master going from 0.7 to 1.0 turns each other view by 0.3.
        const double turn = yawSeen[m] == views[m] ? turnBetween(lastYaw[m], yaw) : 0.0;
        for (Tulm::CameraManipulator* view : views) {
            if (!view || view == master) {
                continue;
            }
            view->setParameter("center", center);
            view->setParameter("elevation", elevation);
            view->setParameter("distance", distance);
            if (turn != 0.0) {
                view->setParameter("deltaYaw", turn);
            }
            view->update();
        }
    }
    // Runs without a master too, and takes in the turn just given to the followers; otherwise a
    // follower that leads next would pass that turn on again.
    for (size_t i = 0; i < views.size(); ++i) {
        yawSeen[i] = views[i] && views[i]->getParameter("yaw", lastYaw[i]) ? views[i] : nullptr;
    }
}

template <typename A>
void MultiViewCameraSync::installSideViewRules(Tulm::OrbitManipulator<A>& manipulator, Tulm::Grid& grid) {
    auto never = [](const Tulm::OrbitManipulator<A>&, uint16_t) { return false; };
    manipulator.rotatePredicate = never;
    manipulator.panPredicate = never;
    manipulator.pickPredicate = never;
    manipulator.fastZoomPredicate = never;
    // The grid's provider keeps this pointer, so the manipulator must live as long as the grid may
    // call it.
    Tulm::OrbitManipulator<A>* view = &manipulator;
    grid.setDistanceProvider([view] {
        double distance = 0.0;
        view->getParameter("distance", distance);
        return float(distance);
    });
}

// The template body is visible only here, so another axis type needs its own instantiation line to
// link.
template void MultiViewCameraSync::installSideViewRules(Tulm::OrbitManipulatorY&, Tulm::Grid&);

} // namespace Tulm::Studio::IntegrationUI
