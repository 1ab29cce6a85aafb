/*
 * Carries one screen's view of the node tree through a frame. `begin` must run before the walk: it
 * empties the lists, refreshes the camera snapshot and narrows the mask to the screen's group and
 * view. The walk then calls `visit` for each node that passes the mask, which fills `visited` and
 * `entities` for the scene to use afterwards.
 */
#include "Tulm/Scene/SceneVisitor.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Core/Crc32.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/PickRay.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/Scene/Screen.h"

#include <cstring>

namespace Tulm {

using namespace filament::math;

static_assert(sizeof(SceneVisitor::CameraSnapshot) % sizeof(double) == 0, "the snapshot is plain doubles");

SceneVisitor::SceneVisitor(Context* context) : context(context) {}

void SceneVisitor::begin(Screen* screen) {
    visited.clear();
    entities.clear();
    currentScreen = screen;
    snapshotCamera(screen);
    // The screen's group (its root's place among the context's screens) and its view inside the group.
    if (screen->contextIndex >= 0 && screen->contextIndex < 16) {
        mask = (mask & ~0xFFFFu) | (1u << screen->contextIndex);
    }
    if (screen->groupIndex >= 0 && screen->groupIndex < 8) {
        mask = (mask & ~0xFF0000u) | (1u << (16 + screen->groupIndex));
    }
    dt = context->deltaTime;
}

void SceneVisitor::snapshotCamera(Screen* screen) {
    Camera* camera = screen->getCamera();
    const mat4 view = viewFromModel(camera->getModelMatrix());
    const mat4 projection = camera->getProjection();
    const double pixelScale = screen->pixelScale;
    CameraMatrices& m = cameraSnapshot.matrices;
    // The snapshot is kept between frames, so an unchanged camera skips the matrix work and leaves
    // billboards alone.
    if (view == m.view && projection == m.projection && screen->viewport() == lastViewport &&
        pixelScale == cameraSnapshot.pixelScale) {
        changed = 0;
        return;
    }
    PickRay ray;
    ray.setCamera(screen);
    m = ray;
    const float4 v = screen->viewport();
    lastViewport = v;
    for (int i = 0; i < 4; ++i) {
        cameraSnapshot.viewport[i] = v[i];
    }
    cameraSnapshot.inverseWidth = 1.0 / v.z;
    cameraSnapshot.inverseHeight = 1.0 / v.w;
    // Height over width, not the usual reverse: 800 by 600 gives 0.75.
    cameraSnapshot.aspect = double(v.w) / double(v.z);
    cameraSnapshot.pixelScale = pixelScale;
    cameraSnapshot.distance = screen->cameraDistance();
    changed = 1;
}

bool SceneVisitor::visit(Node* node) {
    if (!(node->flags & Base::ACTIVE)) {
        // An inactive node hides its whole subtree and is not listed either.
        return false;
    }
    visited.push_back(node);
    if (node->flags & Base::UPDATED) {
        if (node->flags & Node::ACCEPT_EVERY_VISIT) {
            node->accept(*this, dt);
        }
    } else {
        node->accept(*this, dt);
        // Read after `accept`, which may have changed the flags.
        const uint64_t f = node->flags;
        // A billboard turns when its mode or orientation was touched or the camera changed.
        // BILLBOARD_CHANGED also counts without a mode, so that switching a billboard off is
        // applied once.
        if ((f & (Node::BILLBOARD_MASK | Node::BILLBOARD_CHANGED)) &&
            ((f & (Node::BILLBOARD_CHANGED | Node::ORIENTATION_REFRESH)) || changed)) {
            node->applyBillboard(cameraSnapshot.matrices);
            node->flags &= ~Node::BILLBOARD_CHANGED;
        }
        node->flags &= ~Node::ORIENTATION_REFRESH;
    }
    if (const size_t n = node->renderableCount()) {
        const utils::Entity* r = node->renderables();
        entities.insert(entities.end(), r, r + n);
    }
    const bool descend = prune == 0;
    // Reset here so that a node's request to prune does not reach the next node.
    prune = 0;
    return descend;
}

CameraManipulator* SceneVisitor::camera() const {
    return currentScreen ? currentScreen->getCameraManipulator() : nullptr;
}

Node* SceneVisitor::drawList() const {
    return currentScreen ? currentScreen->getScene()->getDrawList() : nullptr;
}

uint32_t SceneVisitor::snapshotChecksum(uint32_t seed) const {
    return crc32(seed, &cameraSnapshot, sizeof(cameraSnapshot));
}

} // namespace Tulm
