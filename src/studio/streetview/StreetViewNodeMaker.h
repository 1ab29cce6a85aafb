#pragma once

#include "studio/document/StreetViewMaker.h"

namespace Tulm::Studio {
class StreetView;
}

namespace Tulm::Studio::IntegrationUI {

class StreetViewItem;

// The street-view node of an item, or null (no item, no node yet, or a node of another maker).
Tulm::Studio::StreetView* StreetViewOf(const StreetViewItem* item);

// The street-view items' road to the engine: each item's node is a `Tulm::Studio::StreetView`, serving the main
// screen's sub-views the item names, coloured, tagged and dimmed through the item's callbacks. A capture that
// does not load says so in a toast. Installed once at start-up (`StreetViewMaker::install`); main thread only.
class StreetViewNodeMaker : public StreetViewMaker {
public:
    Tulm::Node* create(Tulm::Context& context) override;
    bool load(Tulm::Node& view, const std::string& path) override;
    bool isLoaded(const Tulm::Node& view) const override;
    void reset(Tulm::Node& view) override;
    const std::vector<double3>* currentPose(const Tulm::Node& view) const override;
    double3 referencePoint(const Tulm::Node& view) const override;
    bool framePoses(const Tulm::Node& view, std::vector<const std::vector<double3>*>& poses,
                    size_t& current) const override;
    void selectFrame(Tulm::Node& view, size_t index) override;

    void setParentNode(Tulm::Node& view, Tulm::Node* parent) override;
    void setViews(Tulm::Node& view, const std::vector<int>& subViews) override;
    void setClipHeightRange(Tulm::Node& view, const float2& range) override;
    void setArrowSize(Tulm::Node& view, const float2& size) override;
    void setCallbacks(Tulm::Node& view, StreetViewCallbacks callbacks) override;
};

} // namespace Tulm::Studio::IntegrationUI
