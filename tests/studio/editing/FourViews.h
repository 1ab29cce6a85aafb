#pragma once

// Four views sharing one node tree, as the main screen's multi-view layout has them, each with a perspective camera
// whose manipulator reports an elevation (the plane that drops and cursors aim at). The first view owns the group:
// `context->destroy(views[0])` ends them all.
#include "Tulm/Core/Context.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/CameraManipulator.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Camera.h>

#include <array>
#include <string_view>

class ElevationManipulator : public Tulm::CameraManipulator {
public:
    ElevationManipulator(filament::Camera* camera, double elevation)
        : CameraManipulator(camera), elevation(elevation) {}
    bool getParameter(std::string_view name, double& value) const override {
        if (name != "elevation") {
            return false;
        }
        value = elevation;
        return true;
    }

private:
    double elevation;
};

inline std::array<Tulm::Screen*, 4> makeFourViews(Tulm::Context* context, float width, float height,
                                                  double elevation) {
    std::array<Tulm::Screen*, 4> views{};
    views[0] = new Tulm::Screen(context);
    for (size_t i = 1; i < views.size(); ++i) {
        views[i] = views[0]->createShared();
    }
    for (Tulm::Screen* view : views) {
        view->setViewport(0, 0, width, height);
        auto* manipulator = new ElevationManipulator(view->getCamera()->getCamera(), elevation);
        view->setCameraManipulator(manipulator);
        manipulator->getCamera()->setProjection(60.0, double(width) / double(height), 0.5, 5000.0,
                                                filament::Camera::Fov::VERTICAL);
    }
    return views;
}
