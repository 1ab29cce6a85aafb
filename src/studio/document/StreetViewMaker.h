#pragma once

#include "studio/document/DocumentMath.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tulm {
class Context;
class Node;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

// The callbacks a street-view node asks its item: the id of the item's layer, the id of the project's current
// layer (-1 when none), and the colour its frame markers are drawn in (packed RGBA8).
struct StreetViewCallbacks {
    std::function<int32_t()> layerId;
    std::function<int32_t()> currentLayerId;
    std::function<uint32_t()> frameColor;
};

// What a street-view item asks of the engine's street-view node: make it, load a capture into it and drop it
// again, its loaded state, the current pose and reference point used to focus it, the frames beside the current
// one that the navigation keys turn to, and the settings the item writes. The street-view subsystem installs its
// implementation at start-up; without one, street-view items show nothing and cannot be focused. Main thread only.
class StreetViewMaker {
public:
    virtual ~StreetViewMaker() = default;

    // Tulm::Studio::StreetView::create; owned by the context.
    virtual Tulm::Node* create(Tulm::Context& context) = 0;
    // Reads a capture file; remembers whether it succeeded.
    virtual bool load(Tulm::Node& view, const std::string& path) = 0;
    virtual bool isLoaded(const Tulm::Node& view) const = 0;
    // Drops the loaded capture.
    virtual void reset(Tulm::Node& view) = 0;
    // The camera points of the loaded capture's current pose record; null without a capture.
    virtual const std::vector<double3>* currentPose(const Tulm::Node& view) const = 0;
    // The point the node keeps for its capture, in the node's frame.
    virtual double3 referencePoint(const Tulm::Node& view) const = 0;
    // The pose records of the frames taken with the current one (its group, the current one included) in the
    // node's order, and the current one's place among them; false without a current frame.
    virtual bool framePoses(const Tulm::Node& view, std::vector<const std::vector<double3>*>& poses,
                            size_t& current) const = 0;
    // Makes the index-th frame of the current group the current one, at once.
    virtual void selectFrame(Tulm::Node& view, size_t index) = 0;

    // Settings.
    virtual void setParentNode(Tulm::Node& view, Tulm::Node* parent) = 0;
    // The main screen's sub-views the node serves.
    virtual void setViews(Tulm::Node& view, const std::vector<int>& subViews) = 0;
    virtual void setClipHeightRange(Tulm::Node& view, const float2& range) = 0;
    virtual void setArrowSize(Tulm::Node& view, const float2& size) = 0;
    virtual void setCallbacks(Tulm::Node& view, StreetViewCallbacks callbacks) = 0;

    static void install(StreetViewMaker* maker);
    static StreetViewMaker* installed();
};

} // namespace Tulm::Studio::IntegrationUI
