#pragma once

#include "Tulm/Core/Context.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/PickContext.h"
#include "Tulm/Scene/PickVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Camera.h>
#include <math/mat4.h>

#include <array>

// Two views sharing one node tree, both looking straight down from 100 units above the origin through an
// orthographic camera: 20 pixels per world unit, the origin at window pixel (400, 300), x to the right and -z up
// the window (window y grows upwards). The first view owns the group: destroying it ends both.
struct TopDownViews {
    static constexpr double kPixelsPerUnit = 20.0;

    explicit TopDownViews(Tulm::Context* context) : context(context) {
        views[0] = new Tulm::Screen(context);
        views[1] = views[0]->createShared();
        for (Tulm::Screen* view : views) {
            view->setViewport(0, 0, 800, 600);
            filament::math::mat4 model;
            model[0] = {1.0, 0.0, 0.0, 0.0};
            model[1] = {0.0, 0.0, -1.0, 0.0};
            model[2] = {0.0, 1.0, 0.0, 0.0};
            model[3] = {0.0, 100.0, 0.0, 1.0};
            view->getCamera()->setModelMatrix(model);
            view->getCamera()->getCamera()->setProjection(filament::Camera::Projection::ORTHO, -20.0, 20.0, -15.0,
                                                          15.0, 0.5, 1000.0);
        }
    }
    ~TopDownViews() { context->destroy(views[0]); }
    TopDownViews(const TopDownViews&) = delete;
    TopDownViews& operator=(const TopDownViews&) = delete;

    // The window pixel of a world point on the ground.
    static filament::math::double2 pixel(double x, double z) {
        return {400.0 + kPixelsPerUnit * x, 300.0 - kPixelsPerUnit * z};
    }
    // A pick record aimed at a window pixel of a view.
    Tulm::PickContext at(double px, double py, int view = 0) const {
        Tulm::PickContext pick;
        Tulm::PickVisitor::aim(pick, views[size_t(view)], float(px), float(py));
        return pick;
    }

    Tulm::Context* context;
    std::array<Tulm::Screen*, 2> views{};
};
