/*
 * Carries out the PointCloudMaker calls on Tulm::PointCloud nodes. Each call that takes a node
 * first casts it with asCloud(), and a node of another type yields a neutral answer or no action.
 * Failures reach the studio through the two callbacks: create() reports those known at once, and
 * tellNotLoaded() also serves for those an item finds later.
 */
#include "studio/document/PointCloudNodeMaker.h"

#include "studio/document/Asset.h"

#include "Tulm/PointCloud/PointCloud.h"
#include "Tulm/PointCloud/PointCloudFailure.h"

#include <filesystem>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Items only hand back nodes this maker made; anything else is left alone.
Tulm::PointCloud* asCloud(Tulm::Node& node) {
    // Null for a node of another type, so every caller tests the result before using it.
    return dynamic_cast<Tulm::PointCloud*>(&node);
}

const Tulm::PointCloud* asCloud(const Tulm::Node& node) {
    return dynamic_cast<const Tulm::PointCloud*>(&node);
}

} // namespace

Tulm::Node* PointCloudNodeMaker::create(Tulm::Context& context, const std::string& path) {
    // A Potree set's folder is the asset of its metadata file.
    const std::filesystem::path file(path);
    // Opening the metadata file in "scans/hall" thus opens the folder "scans/hall" itself. The
    // callbacks are still given the original path, which is the one the asset is known by.
    const std::string opened = file.filename() == Asset::PotreeMetadataName ? file.parent_path().string() : path;
    bool damaged = false;
    Tulm::PointCloud* cloud = Tulm::PointCloud::create(&context, opened.c_str(), &damaged);
    // Damage is tested first so that a refused file is reported once, through refused alone. If
    // that callback is not set, the file falls through to the ordinary failure reports.
    if (damaged && refused) {
        refused(path);
    } else if (!cloud && notLoaded) {
        notLoaded(path, Tulm::PointCloudFailure::NOT_A_CLOUD);
    } else if (cloud && !cloud->isLoaded()) {
        tellNotLoaded(*cloud, path);
    }
    return cloud;
}

bool PointCloudNodeMaker::isLoaded(const Tulm::Node& cloud) const {
    const Tulm::PointCloud* c = asCloud(cloud);
    // A node that is no point cloud counts as not loaded.
    return c && c->isLoaded();
}

void PointCloudNodeMaker::tellNotLoaded(const Tulm::Node& cloud, const std::string& path) {
    const Tulm::PointCloud* c = asCloud(cloud);
    const char* why = c ? c->failure() : nullptr;
    if (notLoaded) {
        // A cloud that gives no reason is reported as unreadable, so the callback always gets some
        // text.
        notLoaded(path, why ? why : Tulm::PointCloudFailure::UNREADABLE);
    }
}

Tulm::Node* PointCloudNodeMaker::clone(Tulm::Node& cloud) {
    Tulm::PointCloud* source = asCloud(cloud);
    return source ? source->clone() : nullptr;
}

bool PointCloudNodeMaker::hasColors(const Tulm::Node& cloud) const {
    const Tulm::PointCloud* c = asCloud(cloud);
    return c && c->bounds.colored;
}

// Reads the fields from two places, the display parameters and the visibility parameters. The
// pairing must mirror write(): if a field were read from one member and written to another, the
// item would find it changed on every apply. A foreign node gives the default values.
PointCloudDisplay PointCloudNodeMaker::display(const Tulm::Node& cloud) const {
    PointCloudDisplay out;
    const Tulm::PointCloud* c = asCloud(cloud);
    if (!c) {
        return out;
    }
    const Tulm::PointCloudDisplayParameters& d = c->display;
    out.pointBudget = c->visibility.pointBudget;
    out.showDivisionBoxes = c->visibility.showCellBoxes;
    out.pointSize = d.pointSize;
    out.overrideColor = d.baseColor;
    out.opacity = d.opacity;
    out.clipRangeX = d.clipRangeX;
    out.clipRangeY = d.clipRangeY;
    out.clipRangeZ = d.clipRangeZ;
    out.clipOffset = d.rangeOffset;
    out.colormapRange = d.colormapRange;
    out.useOverrideColor = d.useOverrideColor;
    out.useColormap = d.useColormap;
    out.depthTest = d.useDepthTest;
    out.roundedPoints = d.useRoundedPoint;
    return out;
}

// Fields whose bit is not set keep their value in the cloud, whatever v holds for them. A mask of
// 0x14, for example, stores the point size (0x04) and the opacity (0x10) and nothing else.
void PointCloudNodeMaker::write(Tulm::Node& cloud, const PointCloudDisplay& v, uint32_t fields) {
    Tulm::PointCloud* c = asCloud(cloud);
    if (!c) {
        return;
    }
    Tulm::PointCloudDisplayParameters& d = c->display;
    using F = PointCloudDisplay;
    if (fields & F::PointBudget) {
        c->visibility.pointBudget = v.pointBudget;
    }
    if (fields & F::ShowDivisionBoxes) {
        c->visibility.showCellBoxes = v.showDivisionBoxes;
    }
    if (fields & F::PointSize) {
        d.pointSize = v.pointSize;
    }
    if (fields & F::OverrideColor) {
        d.baseColor = v.overrideColor;
    }
    if (fields & F::Opacity) {
        d.opacity = v.opacity;
    }
    if (fields & F::ClipRangeX) {
        d.clipRangeX = v.clipRangeX;
    }
    if (fields & F::ClipRangeY) {
        d.clipRangeY = v.clipRangeY;
    }
    if (fields & F::ClipRangeZ) {
        d.clipRangeZ = v.clipRangeZ;
    }
    if (fields & F::ClipOffset) {
        d.rangeOffset = v.clipOffset;
    }
    if (fields & F::ColormapRange) {
        d.colormapRange = v.colormapRange;
    }
    if (fields & F::UseOverrideColor) {
        d.useOverrideColor = v.useOverrideColor;
    }
    if (fields & F::UseColormap) {
        d.useColormap = v.useColormap;
    }
    if (fields & F::DepthTest) {
        d.useDepthTest = v.depthTest;
    }
    if (fields & F::RoundedPoints) {
        d.useRoundedPoint = v.roundedPoints;
    }
}

void PointCloudNodeMaker::applyMaterial(Tulm::Node& cloud) {
    if (Tulm::PointCloud* c = asCloud(cloud)) {
        c->applyMaterial();
    }
}

} // namespace Tulm::Studio::IntegrationUI
