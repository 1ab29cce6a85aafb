#pragma once

#include <utils/Entity.h>

#include <cstdint>
#include <vector>

namespace filament {
class Scene;
}

namespace Tulm {

class Context;
class Node;
class Screen;
class SceneElement;
class SceneVisitor;

// A screen's scene: the root of the node tree it shows, the Filament scene its view renders, the visitor that
// walks the tree for this screen, a draw list of its own (made by the context's `createDrawList`, when the drawing
// library installed one), and an optional light. Once a frame `prepare` walks the
// tree, updates each visited node once (however many screens share the tree), refills the Filament scene and
// returns a checksum over camera and content that tells the window whether anything changed.
//
// The root is shared between the screens of a share group: a scene deletes only the root and draw list it made.
class Scene {
public:
    Scene(Context* context, Node* sharedRoot);
    ~Scene();

    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The light entity is the caller's; null removes the light.
    void setLight(utils::Entity* light);
    // Takes the light entity (with its light component) as the scene's own light, destroying a previous one.
    void setDirectionalLight(utils::Entity light);
    // A `ShadowPlane`, a `Skybox` and an `IBL`, all the context's engine objects (the scene does not own them);
    // null removes them. Without an image-based light the scene is lit by the context's default one.
    void setShadowPlane(SceneElement* plane);
    void setSkybox(SceneElement* skybox);
    void setIBL(SceneElement* ibl);
    SceneElement* getShadowPlane() const { return shadowPlane; }
    SceneElement* getSkybox() const { return skybox; }
    SceneElement* getIBL() const { return ibl; }
    utils::Entity getDirectionalLight() const { return ownedLight; }
    // In the visitor's layer byte (mask bits 24-31), the bits set in `mask` take the bits of `values`.
    void setVisibleLayers(uint32_t values, uint32_t mask);
    // Takes every entity this scene put in, and the light, out of the Filament scene.
    void clear();
    uint32_t prepare(Screen* screen);

    filament::Scene* getScene() const { return scene; }
    Node* getRoot() const { return root; }
    // The scene's `DrawList`; null when the context makes none.
    Node* getDrawList() const { return drawList; }
    SceneVisitor* getVisitor() const { return visitor; }
    uint32_t getChecksum() const { return checksum; }
    uint32_t getRevision() const { return checksum; }

    // Farther than this from its render origin (any axis), the camera moves the origin of the tree it looks at.
    static constexpr double REBASE_DISTANCE = 4096.0;
    // New origins lie on this grid, so they are exact in single precision.
    static constexpr double REBASE_GRID = 1024.0;

private:
    void rebase(Screen* screen);
    bool globalDrawListShown() const;

    Context* context;
    Node* root = nullptr;
    utils::Entity* light = nullptr;
    utils::Entity ownedLight;
    SceneElement* shadowPlane = nullptr;
    SceneElement* skybox = nullptr;
    SceneElement* ibl = nullptr;
    Node* drawList = nullptr;
    SceneVisitor* visitor = nullptr;
    filament::Scene* scene = nullptr;
    // What the last `prepare` put into the Filament scene, for taking it out again.
    std::vector<utils::Entity> added;
    std::vector<Node*> sorted;
    uint32_t checksum = 0;
    bool ownsRoot = false;
};

} // namespace Tulm
