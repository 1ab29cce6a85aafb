/*
 * Builds, once a frame and per screen, the Filament scene that the screen's view renders.
 * `prepare` moves the render origin if needed, walks the tree with the visitor, updates the
 * visited nodes in type order, and replaces the previous frame's entities with the new ones. It
 * ends with a checksum chained over the camera snapshot and the shown content. The node tree may
 * be shared with other screens, so node flags record work that is already done, while the visitor,
 * the draw list and the Filament scene belong to this object.
 */
#include "Tulm/Scene/Scene.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Scene/Camera.h"
#include "Tulm/Scene/Node.h"
#include "Tulm/Scene/SceneElement.h"
#include "Tulm/Scene/SceneVisitor.h"
#include "Tulm/Scene/Screen.h"

#include <filament/Engine.h>
#include <filament/LightManager.h>
#include <utils/EntityManager.h>
#include <filament/Scene.h>
#include <filament/Skybox.h>
#include <filament/TransformManager.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tulm {

using namespace filament::math;

Scene::Scene(Context* context, Node* sharedRoot) : context(context), root(sharedRoot) {
    scene = context->getEngine()->createScene();
    if (!root) {
        root = new Node(context);
        ownsRoot = true;
    }
    visitor = new SceneVisitor(context);
    if (context->createDrawList) {
        drawList = context->createDrawList(context);
    }
}

Scene::~Scene() {
    // Either may be gone already: the context deletes every engine object it still holds when it goes.
    context->destroy(drawList);
    // A root passed in belongs to another scene, which may still show it.
    if (ownsRoot) {
        context->destroy(root);
    }
    delete visitor;
    context->getEngine()->destroy(scene);
    if (!ownedLight.isNull()) {
        context->getEngine()->destroy(ownedLight);
        context->getEntityManager()->destroy(ownedLight);
    }
}

void Scene::setDirectionalLight(utils::Entity entity) {
    const utils::Entity old = ownedLight;
    ownedLight = entity;
    setLight(ownedLight.isNull() ? nullptr : &ownedLight);
    // Passing the entity already held must not destroy it.
    if (!old.isNull() && old != entity) {
        context->getEngine()->destroy(old);
        context->getEntityManager()->destroy(old);
    }
}

void Scene::setShadowPlane(SceneElement* plane) {
    // The plane may have been destroyed elsewhere, so the pointer is checked with the context
    // before it is followed.
    if (shadowPlane && context->isLive(shadowPlane)) {
        scene->remove(shadowPlane->getRenderable());
    }
    shadowPlane = plane;
    if (shadowPlane) {
        scene->addEntity(shadowPlane->getRenderable());
    }
}

void Scene::setSkybox(SceneElement* box) {
    if (skybox) {
        scene->setSkybox(nullptr);
    }
    skybox = box;
    if (filament::Skybox* sky = box ? box->getSkybox() : nullptr) {
        scene->setSkybox(sky);
    }
}

void Scene::setIBL(SceneElement* light) {
    if (ibl) {
        scene->setIndirectLight(nullptr);
    }
    ibl = light;
    if (filament::IndirectLight* indirect = light ? light->getIndirectLight() : nullptr) {
        scene->setIndirectLight(indirect);
    }
}

void Scene::setLight(utils::Entity* entity) {
    if (light) {
        scene->remove(*light);
    }
    light = entity;
    if (light) {
        scene->addEntity(*light);
    }
}

void Scene::setVisibleLayers(uint32_t values, uint32_t mask) {
    // Bits 0-23 are cut off here because the visitor sets the group and view fields itself. For
    // example, values 0x01000000 with mask 0x03000000 shows layer bit 24, hides bit 25 and keeps
    // the other six.
    const uint32_t byteMask = mask & 0xFF000000u;
    visitor->mask = (visitor->mask & ~byteMask) | (values & byteMask);
}

void Scene::clear() {
    // Filament 1.9 cannot empty a scene in one call: the scene takes out what it put in.
    scene->removeEntities(added.data(), added.size());
    added.clear();
    if (light) {
        scene->remove(*light);
    }
    if (shadowPlane && context->isLive(shadowPlane)) {
        scene->remove(shadowPlane->getRenderable());
    }
}

bool Scene::globalDrawListShown() const {
    Node* global = context->globalDrawList;
    if (!global || !global->isActive()) {
        return false;
    }
    // The global draw list is not reached by the walk, so the walk's test is repeated here: one
    // common bit is needed in each of the three fields.
    const uint32_t m = global->visibilityMask & (visitor->mask | visitor->extraMask);
    return (m & 0xFFFFu) && (m & 0xFF0000u) && (m & 0xFF000000u);
}

void Scene::rebase(Screen* screen) {
    Camera* camera = screen->getCamera();
    const double3 position = camera->getModelMatrix()[3].xyz;
    const double3 origin = root->getRenderOrigin();
    const double3 offset = position - origin;
    // One axis over the limit moves all three to the nearest grid point. A camera at x = 5000 with
    // origin 0 gives round(4.88) * 1024 = 5120. The new origin is then at most 512 from the camera
    // on each axis, so small movements around the limit do not move it again.
    if (std::max({std::abs(offset.x), std::abs(offset.y), std::abs(offset.z)}) > REBASE_DISTANCE) {
        root->setRenderOrigin(round(position / REBASE_GRID) * REBASE_GRID);
    }
    // The scene's draw list is a root of its own beside the tree: it shares the tree's origin.
    if (drawList && drawList->getRenderOrigin() != root->getRenderOrigin()) {
        drawList->setRenderOrigin(root->getRenderOrigin());
    }
    // The camera must use the same origin as the tree, or the content would appear shifted by the
    // difference.
    if (camera->getRenderOrigin() != root->getRenderOrigin()) {
        camera->setRenderOrigin(root->getRenderOrigin());
    }
}

uint32_t Scene::prepare(Screen* screen) {
    rebase(screen);
    // This takes the camera snapshot and empties the visitor's lists, so it has to follow the
    // rebase and precede every `accept`.
    visitor->begin(screen);
    if (drawList && drawList->isActive()) {
        drawList->accept(*visitor, 0.0f);
    }
    filament::TransformManager& transforms = *context->getTransformManager();
    // Inside the transaction Filament puts off computing world transforms; the commit computes
    // them in one pass instead of after each local change.
    transforms.openLocalTransformTransaction();
    root->visit(*visitor);
    transforms.commitLocalTransformTransaction();

    // Ascending type id; a counting sort reads each node's type once (ids are 8-bit), where a comparison sort
    // would chase node pointers n log n times.
    std::vector<Node*>& visited = visitor->visited;
    // Counts are stored one place up, so that after the running sum `counts[t]` is the number of
    // nodes with a smaller type, which is the first slot for type t. Types 2, 1, 2 give
    // `counts[1]` = 0 and `counts[2]` = 1: the node of type 1 goes to slot 0, the others to slots
    // 1 and 2. Nodes of equal type keep their walk order.
    uint32_t counts[257] = {};
    for (const Node* node : visited) {
        ++counts[node->getType() + 1];
    }
    for (int t = 1; t < 257; ++t) {
        counts[t] += counts[t - 1];
    }
    sorted.resize(visited.size());
    for (Node* node : visited) {
        sorted[counts[node->getType()]++] = node;
    }
    // Swapping rather than copying lets both vectors keep their capacity for the next frame.
    visited.swap(sorted);
    for (Node* node : visited) {
        // In a shared tree the first screen to reach a node updates it, and the flag makes the
        // other screens skip it.
        if (!(node->flags & Base::UPDATED)) {
            node->update();
            node->flags |= Base::UPDATED;
        }
    }
    std::vector<utils::Entity>& entities = visitor->entities;
    auto collect = [&entities](Node* node) {
        if (const size_t n = node->renderableCount()) {
            entities.insert(entities.end(), node->renderables(), node->renderables() + n);
        }
    };
    if (drawList && drawList->isActive()) {
        drawList->update();
        collect(drawList);
    }
    // Decided once, so that the entities and the checksum below agree on whether the global list
    // is shown.
    const bool global = globalDrawListShown();
    if (global) {
        Node* g = context->globalDrawList;
        if (!(g->flags & Base::UPDATED)) {
            g->update();
            g->flags |= Base::UPDATED;
        }
        collect(g);
    }

    // Takes out last frame's entities, still listed in `added`, and the light, which is therefore
    // put back right after.
    clear();
    if (light) {
        scene->addEntity(*light);
    }
    // The sky box, light and plane are the caller's: one destroyed elsewhere is dropped here, never used.
    if (skybox && !context->isLive(skybox)) {
        skybox = nullptr;
    }
    scene->setSkybox(skybox ? skybox->getSkybox() : nullptr);
    if (shadowPlane) {
        if (context->isLive(shadowPlane)) {
            // Update and adaptation to this screen's camera come before the renderable is asked
            // for.
            shadowPlane->update();
            shadowPlane->prepare(*visitor);
            scene->addEntity(shadowPlane->getRenderable());
        } else {
            shadowPlane = nullptr;
        }
    }
    if (ibl && !context->isLive(ibl)) {
        ibl = nullptr;
    }
    filament::IndirectLight* indirect = ibl ? ibl->getIndirectLight() : nullptr;
    // The default also steps in when the element exists but has no indirect light to give.
    scene->setIndirectLight(indirect ? indirect : context->defaultIndirectLight);
    scene->addEntities(entities.data(), entities.size());
    // Remembered for the next `clear`, since the visitor's own list is emptied by `begin`.
    added.assign(entities.begin(), entities.end());

    // Each checksum seeds the next, so a change in the camera or in one node carries through to
    // the final value.
    uint32_t s = visitor->snapshotChecksum(0);
    for (Node* node : visited) {
        s = node->contentChecksum(s);
    }
    if (drawList && drawList->isActive()) {
        s = drawList->contentChecksum(s);
    }
    if (global) {
        s = context->globalDrawList->contentChecksum(s);
    }
    checksum = s;
    return s;
}

} // namespace Tulm
