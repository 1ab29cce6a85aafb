// The process-wide slots of the engine services that the asset-backed items use.
#include "studio/document/FigureMaker.h"
#include "studio/document/MainViews.h"
#include "studio/document/PointCloudMaker.h"
#include "studio/document/StreetViewMaker.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

// Each type T gets a static pointer of its own, null until something is installed. It is returned
// by reference so that install can write through it and installed can read it. The slot does not
// own the maker.
template <typename T> T*& slot() {
    static T* maker = nullptr;
    return maker;
}

} // namespace

void FigureMaker::install(FigureMaker* maker) {
    // Replaces the previous maker without deleting it; null empties the slot again.
    slot<FigureMaker>() = maker;
}

FigureMaker* FigureMaker::installed() {
    return slot<FigureMaker>();
}

void PointCloudMaker::install(PointCloudMaker* maker) {
    slot<PointCloudMaker>() = maker;
}

PointCloudMaker* PointCloudMaker::installed() {
    return slot<PointCloudMaker>();
}

void StreetViewMaker::install(StreetViewMaker* maker) {
    slot<StreetViewMaker>() = maker;
}

StreetViewMaker* StreetViewMaker::installed() {
    return slot<StreetViewMaker>();
}

MainViews& MainViews::current() {
    // Made at the first call and shared by all later ones.
    static MainViews views;
    return views;
}

// Compares exactly, component by component; a NaN counts as different even from itself.
template <typename V> bool differ(const V& a, const V& b) {
    for (size_t i = 0; i < V::SIZE; ++i) {
        if (a[i] != b[i]) {
            return true;
        }
    }
    return false;
}

uint32_t PointCloudDisplay::differences(const PointCloudDisplay& a, const PointCloudDisplay& b) {
    uint32_t fields = 0;
    // Adds the field's flag to the result, so equal displays give 0 and a change of point size and
    // opacity gives PointSize | Opacity. A setting left out of the list below would change
    // unnoticed.
    auto note = [&fields](bool different, Field field) {
        if (different) {
            fields |= field;
        }
    };
    note(a.pointBudget != b.pointBudget, PointBudget);
    note(a.showDivisionBoxes != b.showDivisionBoxes, ShowDivisionBoxes);
    note(a.pointSize != b.pointSize, PointSize);
    note(differ(a.overrideColor, b.overrideColor), OverrideColor);
    note(a.opacity != b.opacity, Opacity);
    note(differ(a.clipRangeX, b.clipRangeX), ClipRangeX);
    note(differ(a.clipRangeY, b.clipRangeY), ClipRangeY);
    note(differ(a.clipRangeZ, b.clipRangeZ), ClipRangeZ);
    note(differ(a.clipOffset, b.clipOffset), ClipOffset);
    note(differ(a.colormapRange, b.colormapRange), ColormapRange);
    note(a.useOverrideColor != b.useOverrideColor, UseOverrideColor);
    note(a.useColormap != b.useColormap, UseColormap);
    note(a.depthTest != b.depthTest, DepthTest);
    note(a.roundedPoints != b.roundedPoints, RoundedPoints);
    return fields;
}

} // namespace Tulm::Studio::IntegrationUI
