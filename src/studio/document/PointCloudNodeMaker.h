#pragma once

#include "studio/document/PointCloudMaker.h"

#include <functional>

namespace Tulm::Studio::IntegrationUI {

// The point-cloud items' road to the engine: clouds are `Tulm::PointCloud` nodes, their display fields the node's
// display and visibility parameters. Installed once at start-up (`PointCloudMaker::install`); main thread only.
class PointCloudNodeMaker : public PointCloudMaker {
public:
    // Told the path of a file that gives no cloud or whose load failed, and why in words, so that the studio can
    // say so on screen.
    std::function<void(const std::string& path, const std::string& reason)> notLoaded;
    // Told instead of `notLoaded` when the file was refused unread because its check found it damaged.
    std::function<void(const std::string& path)> refused;

    Tulm::Node* create(Tulm::Context& context, const std::string& path) override;
    Tulm::Node* clone(Tulm::Node& cloud) override;
    bool hasColors(const Tulm::Node& cloud) const override;
    PointCloudDisplay display(const Tulm::Node& cloud) const override;
    void write(Tulm::Node& cloud, const PointCloudDisplay& values, uint32_t fields) override;
    void applyMaterial(Tulm::Node& cloud) override;
    bool isLoaded(const Tulm::Node& cloud) const override;
    void tellNotLoaded(const Tulm::Node& cloud, const std::string& path) override;
};

} // namespace Tulm::Studio::IntegrationUI
