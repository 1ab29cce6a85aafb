#pragma once

// The point clouds' OpenGL fixture (llvmpipe under Xvfb): one context for the suite, and per test a screen of W x H
// pixels whose camera looks down -z from the origin through the given frustum, with a read-back view on that
// camera. A test makes its cloud and hands it to `show`.
#include "PointCloudTestSupport.h"
#include "SharedContext.h"

#include "Tulm/OrthoRender.h"
#include "Tulm/PointCloud/PointCloud.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Engine.h>
#include <filament/Scene.h>
#include <filament/View.h>
#include <math/mat4.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

template <uint32_t W, uint32_t H> class PointCloudGLSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context = new Tulm::Context(nullptr, 1);
        if (context->getEngine()) {
            installPointCloudServices(*context);
        }
    }
    static void TearDownTestSuite() {
        delete context;
        context = nullptr;
    }

    // Skips the test without a display; `frustum` is the camera's projection from `near` to `far`.
    void open(const filament::math::mat4& frustum, double near, double far) {
        engine = context->getEngine();
        if (!engine) {
            GTEST_SKIP() << "no OpenGL display";
        }
        screen = new Tulm::Screen(context);
        screen->setViewport(0, 0, W, H);
        screen->getCamera()->setCustomProjection(frustum, near, far);
        screen->getCamera()->setModelMatrix(filament::math::mat4());
        shot = std::make_unique<OrthoRender>(engine, W, H);
        shot->view->setCamera(screen->getCamera()->getCamera());
    }
    void show(Tulm::PointCloud* made) {
        cloud = made;
        ASSERT_NE(cloud, nullptr);
        cloud->setParent(screen->getScene()->getRoot());
    }

    void TearDown() override {
        if (!engine) {
            return;
        }
        if (cloud) {
            shot->scene->remove(*cloud->renderables());
            cloud->destroy();
        }
        context->destroy(screen);
        shot.reset();
    }

    // Runs the cloud's visit, renders it, and returns the pixels, bottom row first.
    std::vector<uint8_t> render() {
        cloud->applyMaterial();
        cloud->endFrame();
        screen->prepare();
        shot->scene->remove(*cloud->renderables());
        shot->scene->addEntity(*cloud->renderables());
        return shot->render();
    }

    struct Lit {
        int count = 0;
        int widest = 0; // the longest run of lit pixels in a row
        uint32_t minY = H, maxY = 0;
    };
    // Pixels brighter than 200 in red, among columns [x0, x1).
    static Lit lit(const std::vector<uint8_t>& pixels, uint32_t x0 = 0, uint32_t x1 = W) {
        Lit result;
        for (uint32_t y = 0; y < H; ++y) {
            int run = 0;
            for (uint32_t x = x0; x < x1; ++x) {
                if (pixels[(y * W + x) * 4] > 200) {
                    ++result.count;
                    result.widest = std::max(result.widest, ++run);
                    result.minY = std::min(result.minY, y);
                    result.maxY = std::max(result.maxY, y);
                } else {
                    run = 0;
                }
            }
        }
        return result;
    }

    static inline Tulm::Context* context = nullptr;
    pointcloudtest::TempFolder folder;
    filament::Engine* engine = nullptr;
    Tulm::PointCloud* cloud = nullptr;
    Tulm::Screen* screen = nullptr;
    std::unique_ptr<OrthoRender> shot;
};
