/*
 * Turns a point-cloud asset into displayed nodes and keeps them in step with the item's settings.
 * The work happens in update(): a changed asset replaces the clouds, then a late failure or a late
 * bounding box is picked up, and last the bits in pendingFlags decide which preferences and which
 * root matrix are pushed out. Clouds are reached through the installed PointCloudMaker, and
 * without one none are made. initialize() has to come before update(), as it makes the cloudRoot
 * that the clouds are attached to.
 */
#include "studio/document/PointCloudItem.h"

#include "studio/document/Asset.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemType.h"
#include "studio/document/PointCloudMaker.h"
#include "studio/document/Stage.h"

#include "Tulm/Core/Context.h"

#include <algorithm>
#include <cmath>

namespace Tulm::Studio::IntegrationUI {

namespace {

// One flag for the whole process, so isGizmoTarget() gives the same answer for every point-cloud
// item.
bool& transformSectionOpen() {
    static bool open = false;
    return open;
}

// Bits 16-23 of the visibility mask: which views show the node.
void setViewSelector(Tulm::Node& node, uint32_t selector) {
    // Only these eight bits are replaced; the rest of the mask is kept. Selector 4, for instance,
    // sets 0x00040000.
    node.visibilityMask = (node.visibilityMask & ~0x00FF0000u) | ((selector & 0xFFu) << 16);
}

} // namespace

PointCloudPreference PointCloudPreference::blueprint() {
    PointCloudPreference p;
    p.color = float4(0.85f, 0.85f, 0.85f, 1.0f);
    p.quality = 2;
    return p;
}

PointCloudItem::PointCloudItem() {
    itemType = ItemType::PointCloud;
}

PointCloudItem::~PointCloudItem() {
    destroyClouds();
    if (cloudRoot) {
        cloudRoot->destroy();
    }
}

TypeFactoryBase* PointCloudItem::typeFactory() const {
    return &PointCloudItemTypeFactory::instance();
}

void PointCloudItem::setTransformSectionOpen(bool open) {
    transformSectionOpen() = open;
}

bool PointCloudItem::isGizmoTarget() const {
    return transformSectionOpen();
}

void PointCloudItem::initialize() {
    createInteractiveNode();
    Tulm::Context* context = engineContext();
    // Needs the node made by createInteractiveNode() just above. The test on cloudRoot keeps a
    // repeated call from making a second root.
    if (!cloudRoot && context && node) {
        cloudRoot = new Tulm::Node(context); // owned by the context, destroyed with the item
        cloudRoot->setParent(node.get());
    }
}

void PointCloudItem::destroyClouds() {
    // Taken by reference so that the array slots themselves become null; update() and
    // contentBounds() read a null slot as "no cloud", and a second call finds nothing to destroy.
    for (Tulm::Node*& cloud : clouds) {
        if (cloud) {
            cloud->destroy();
            cloud = nullptr;
        }
    }
}

Box PointCloudItem::contentBounds() const {
    if (!clouds[0]) {
        return {};
    }
    return transformBox(boundsOf(clouds[0]), cloudRoot ? cloudRoot->getTransform() : mat4());
}

// Sets the height ranges from the main cloud's box as placed by cloudRoot. A cloud reaching from
// -1.2 to 3.3 gives floor(-2.4) / 2 = -1.5 and ceil(6.6) / 2 = 3.5. initFromCloud is left set,
// because update() calls this again when the box of a streamed cloud arrives later.
void PointCloudItem::takeRangesFromCloud() {
    PointCloudMaker* maker = PointCloudMaker::installed();
    const Box box = contentBounds();
    const double lower = box.center.y - box.halfExtent.y;
    const double upper = box.center.y + box.halfExtent.y;
    // Outward to half metres.
    const float2 range(float(std::floor(lower * 2.0) * 0.5), float(std::ceil(upper * 2.0) * 0.5));
    const bool colored = maker && clouds[0] && maker->hasColors(*clouds[0]);
    for (PointCloudPreference* p : {&mainPreference, &blueprintPreference}) {
        if (!p->initFromCloud) {
            continue;
        }
        p->clipRangeY = range;
        p->colormapRange = range;
        if (colored) {
            p->pointSize = 2.0f;
            p->opacity = 1.0f;
            p->useDepthTest = true;
        }
    }
}

// The caller must have checked that a maker is installed; it is used here without a test. Starting
// from the cloud's current values means a field this function does not set can never count as
// changed.
void PointCloudItem::apply(const PointCloudPreference& p, Tulm::Node& cloud, const Stage* stage) {
    PointCloudMaker* maker = PointCloudMaker::installed();
    const PointCloudDisplay current = maker->display(cloud);
    PointCloudDisplay wanted = current;
    // The clamp keeps the shift within 0 to 3, so the budget runs from 1,048,576 to 8,388,608
    // points whatever quality was stored.
    wanted.pointBudget = BasePointBudget << std::clamp(p.quality, 0, 3);
    wanted.showDivisionBoxes = p.showDivisionBoundingBox;
    wanted.pointSize = p.pointSize;
    wanted.overrideColor = p.color;
    wanted.opacity = p.opacity;
    wanted.clipRangeX = p.clipRangeX;
    wanted.clipRangeZ = p.clipRangeZ;
    wanted.colormapRange = p.colormapRange;
    wanted.useOverrideColor = p.useOverrideColor;
    wanted.useColormap = p.useColormap;
    wanted.depthTest = p.useDepthTest;
    wanted.roundedPoints = p.useRoundedPoint;
    wanted.clipOffset = float3(0.0f, stage ? stage->elevation : 0.0f, 0.0f);
    // The item's own height range applies when it overrides the stage's or when there is no stage
    // to ask.
    wanted.clipRangeY = !stage || p.useOverrideClipRangeY ? p.clipRangeY : stage->clipRangeY;
    // Only what differs is written, so the cloud's material is not rebuilt for nothing.
    const uint32_t changed = PointCloudDisplay::differences(current, wanted);
    if (changed) {
        maker->write(cloud, wanted, changed);
    }
    maker->applyMaterial(cloud);
}

mat4 PointCloudItem::rootTransform() const {
    mat4 t;
    if (centralize && clouds[0]) {
        const Box box = boundsOf(clouds[0]);
        if (!box.isEmpty()) {
            const double s = (coordinate & CoordinateSystem::UpIsDown) ? -1.0 : 1.0;
            const double3 up = (coordinate & CoordinateSystem::ZUp) ? double3(0.0, 0.0, s) : double3(0.0, s, 0.0);
            // Moves the bottom centre of the box to the origin, still in the file's own axes; the
            // axis conversion is multiplied on afterwards. With Y up, centre (10, 4, 6) and half
            // extent (2, 3, 1), the offset is (-10, -1, -6), which takes the bottom centre (10, 1,
            // 6) to zero. Where up is down, s = -1 picks the opposite face.
            t[3] = double4(-box.center + box.halfExtent * up, 1.0);
        }
    }
    return coordinateSystemTransform(coordinate, CoordinateSystem::RightHandedYUp) * t;
}

void PointCloudItem::update() {
    const Stage* stage = getStage();
    PointCloudMaker* maker = PointCloudMaker::installed();
    if (asset.update()) {
        destroyClouds();
        notLoaded = false;
        waitingForBounds = false;
        Asset* target = usableAsset();
        Tulm::Context* context = engineContext();
        if (!target || !context || !maker) {
            return;
        }
        cloudPath = target->filePath();
        clouds[0] = maker->create(*context, cloudPath);
        // The maker told the studio of a load that failed at once.
        notLoaded = !clouds[0] || !maker->isLoaded(*clouds[0]);
        if (clouds[0]) {
            setViewSelector(*clouds[0], 1);
            // The main cloud has selector 1 and the clones get 2, 4 and 8, so no two of the four
            // share a view bit.
            for (uint32_t i = 1; i < 4; ++i) {
                clouds[i] = maker->clone(*clouds[0]);
                if (clouds[i]) {
                    setViewSelector(*clouds[i], 1u << i);
                }
            }
            takeRangesFromCloud();
            waitingForBounds = contentBounds().isEmpty();
        }
        // New clouds carry none of the item's settings yet, so both preferences are due again even
        // if nobody edited them.
        pendingFlags |= MainPreferenceChanged | BlueprintPreferenceChanged;
    }
    // Testing notLoaded first lets a failure be told once per load instead of at every update.
    if (maker && clouds[0] && !notLoaded && !maker->isLoaded(*clouds[0])) {
        // A failure found after the load answered (a conversion that ended failed) is told like one found at once;
        // the cloud has taken down what it showed, and no box is waited for.
        notLoaded = true;
        waitingForBounds = false;
        maker->tellNotLoaded(*clouds[0], cloudPath);
    }
    if (waitingForBounds && clouds[0] && !contentBounds().isEmpty()) {
        waitingForBounds = false;
        takeRangesFromCloud();
        // The box also feeds the centring in rootTransform(), so the root matrix is due along with
        // the ranges.
        pendingFlags |= MainPreferenceChanged | BlueprintPreferenceChanged | CentralizeChanged;
    }
    const bool complete = clouds[0] && clouds[1] && clouds[2] && clouds[3];
    if (complete) {
        for (Tulm::Node* cloud : clouds) {
            attachWhilePresent(cloud, cloudRoot);
        }
    }
    // The bit is cleared only when there is a cloud to write to; a preference edited before
    // loading stays pending until then.
    if (maker && clouds[0] && (pendingFlags & MainPreferenceChanged)) {
        pendingFlags &= ~MainPreferenceChanged;
        apply(mainPreference, *clouds[0], stage);
    }
    if (maker && clouds[0] && (pendingFlags & BlueprintPreferenceChanged)) {
        pendingFlags &= ~BlueprintPreferenceChanged;
        for (size_t i = 1; i < clouds.size(); ++i) {
            if (clouds[i]) {
                apply(blueprintPreference, *clouds[i], stage);
            }
        }
    }
    // Either change leads to the same recomputed matrix, since rootTransform() combines the axis
    // conversion and the centring.
    if (pendingFlags & (CoordinateChanged | CentralizeChanged)) {
        pendingFlags &= ~CoordinateChanged;
        touch();
        pendingFlags &= ~CentralizeChanged;
        touch();
        if (cloudRoot) {
            cloudRoot->setTransform(rootTransform());
        }
    }
}

} // namespace Tulm::Studio::IntegrationUI
