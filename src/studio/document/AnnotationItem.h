#pragma once

#include "studio/document/ItemNodable.h"
#include "studio/document/Reference.h"

#include <string>

namespace Tulm {
class DrawList;
class SceneVisitor;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

// One of the 27 anchor points of an oriented box (columns 0-2 the half axes, column 3 the centre): index i lies at
// x = i mod 3 - 1, z = 1 - (i / 3) mod 3, y = 1 - i / 9 half axes from the centre. 22 is the bottom centre.
double3 boxAnchorPoint(const mat4& box, int anchor);
// The offsets of an anchor index along the box's half axes.
double3 boxAnchorOffset(int anchor);

// What an annotation's overlay draws in the scene's draw list: its box outline, and while it is not selected its
// anchor point and three axis marks (red x, green y, blue z), each from a face centre one metre outwards.
struct AnnotationOverlay {
    struct Line {
        double3 from{0.0};
        double3 to{0.0};
        uint32_t color = 0;
    };

    mat4 box;           // the oriented box in world space
    uint32_t color = 0; // packed RGBA8 of box, anchor and outline
    float lineWidth = 0.5f;
    bool marks = false; // the anchor point and the axis lines are drawn
    double3 anchor{0.0};
    float pointSize = 6.0f;
    int32_t pointStyle = 4;
    Line axes[3];
};

// Draws an overlay into a scene's draw list in world space, camera-relative: positions less `cameraPosition`
// (computed in double precision), as the renderer's world space has the camera at its origin. The text label is
// not drawn.
void drawAnnotationOverlay(Tulm::DrawList& list, const AnnotationOverlay& overlay, const double3& cameraPosition);

// A labelled box in the 3D views marking a thing of a class (a door, a sign); also the project's annotation
// prototypes. The item's transform scales the unit box to the annotated size; `anchor` says which point of the box
// is the item's origin. Main thread only.
class AnnotationItem : public ItemNodable {
public:
    static constexpr int DefaultAnchor = 22; // the bottom centre

    AnnotationItem();

    const std::type_info& typeInfo() const override { return typeid(AnnotationItem); }
    const char* typeName() const override { return "AnnotationItem"; }
    TypeFactoryBase* typeFactory() const override;
    const char* typeLabel() const override { return "Annotation"; }
    const AnnotationItem* asAnnotationItem() const override { return this; }
    AnnotationItem* asAnnotationItem() override { return this; }
    bool isAnnotationItem() const override { return true; }

    void initialize() override;
    // "<classId> #<id>" when the class is set.
    const char* displayName() const override;
    // Its box, anchor and axis marks in the visited screen's scene draw list.
    void renderOverlay(Tulm::SceneVisitor* visitor, float seconds) override;
    bool isGizmoTarget() const override { return true; }
    // It draws its own box.
    bool showsSelectionBox() const override { return false; }
    // The unit box placed so that its anchor point is the origin.
    Box contentBounds() const override;

    // What its overlay draws.
    AnnotationOverlay overlay() const;

    std::string classId;
    Reference object; // the annotated item
    uint8_t anchor = DefaultAnchor;
    float4 color{1.0f, 1.0f, 0.0f, 1.0f};
};

} // namespace Tulm::Studio::IntegrationUI
