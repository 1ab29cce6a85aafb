#pragma once

#include "Tulm/Scene/CameraMatrices.h"
#include "Tulm/Scene/SceneGraphVisitor.h"

#include <math/vec4.h>
#include <utils/Entity.h>

#include <cstdint>
#include <vector>

namespace Tulm {

class CameraManipulator;
class Context;
class Node;
class Screen;

// The walk a scene makes for its screen once a frame: it gives every reached node its `accept` (on the node's
// first visit of the frame, or on every visit when the node asks for it), turns billboards, and collects the
// visited nodes and their renderables. It keeps a snapshot of the screen's camera between frames, so that camera
// matrices are rebuilt and billboards turned only when the camera, viewport or pixel scale changed.
class SceneVisitor : public SceneGraphVisitor {
public:
    // The camera as the visitor last saw it; compared and checksummed as one block of doubles.
    struct CameraSnapshot {
        CameraMatrices matrices;
        double inverseWidth;
        double inverseHeight;
        double aspect;
        double viewport[4];
        double pixelScale;
        double distance;
    };

    explicit SceneVisitor(Context* context);

    void begin(Screen* screen);
    void snapshotCamera(Screen* screen);
    bool visit(Node* node) override;

    Screen* screen() const { return currentScreen; }
    CameraManipulator* camera() const;
    // The screen's scene's draw list, or null.
    Node* drawList() const;
    uint32_t snapshotChecksum(uint32_t seed) const;

    const CameraSnapshot& snapshot() const { return cameraSnapshot; }
    bool cameraChanged() const { return changed != 0; }

    // Set by a node's `accept` to keep the walk out of its children; cleared after each visit.
    uint8_t prune = 0;
    float dt = 0.0f;

    std::vector<Node*> visited;
    std::vector<utils::Entity> entities;

private:
    Context* context;
    Screen* currentScreen = nullptr;
    CameraSnapshot cameraSnapshot{};
    uint8_t changed = 0;
    filament::math::float4 lastViewport{0.0f};
};

} // namespace Tulm
