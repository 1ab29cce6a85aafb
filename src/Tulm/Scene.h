#pragma once

#include <cstdint>

namespace filament {
class Scene;
}

namespace Tulm {

class Context;
class Node;

// A screen's scene: the renderer scene its view shows and the root node of the hierarchy it draws. The root is
// shared between the screens of a share group, so a scene only deletes a root it made itself.
class Scene {
public:
    Scene(Context* context, Node* sharedRoot);
    ~Scene();

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    filament::Scene* getScene() const { return scene; }
    Node* getRoot() const { return root; }
    uint32_t getRevision() const { return revision; }

private:
    Context* context;
    filament::Scene* scene = nullptr;
    Node* root = nullptr;
    bool ownsRoot = false;
    uint32_t revision = 0;
};

} // namespace Tulm
