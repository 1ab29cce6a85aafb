#include "Tulm/Scene.h"

#include "Tulm/Context.h"
#include "Tulm/Node.h"

#include <filament/Engine.h>
#include <filament/Scene.h>

namespace Tulm {

Scene::Scene(Context* context, Node* sharedRoot) : context(context), root(sharedRoot) {
    scene = context->getEngine()->createScene();
    if (!root) {
        root = new Node(context);
        ownsRoot = true;
    }
}

Scene::~Scene() {
    if (ownsRoot) {
        // The root may already be gone (the context deletes every engine object it still holds).
        context->destroy(root);
    }
    context->getEngine()->destroy(scene);
}

} // namespace Tulm
