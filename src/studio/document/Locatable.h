#pragma once

#include "Tulm/Scene/PickRay.h"
#include "studio/document/DocumentMath.h"
#include "studio/document/Identifiable.h"

namespace Tulm {
class Screen;
}

namespace Tulm::Studio::IntegrationUI {

// A view the screen tests are made for: its view-projection, its index among the main screen's views and the
// view itself (null when the caller has none).
struct ScreenView {
    mat4 viewProjection;
    int index = 0;
    const Tulm::Screen* screen = nullptr;
};

// The main view's camera manipulator as far as focusing an object needs it. The application shell points
// Locatable at the main screen's orbit manipulator; without one, focusing does nothing.
class FocusCamera {
public:
    virtual ~FocusCamera() = default;
    virtual void setElevation(double elevation) = 0;
    virtual void setCenter(const double3& center) = 0;
    // How far the object reaches from the centre along each world axis, for a camera that frames it; objects
    // without a box do not call it, and the distance stays.
    virtual void setExtent(const double3&) {}
    virtual void apply() = 0;
};

// Anything with a place in the 3D scene or on the plan. Views, gizmos, picking and the link mode work only
// through these operations, never through the concrete kinds. Main thread only.
class Locatable : public Identifiable {
public:
    // Bits of a pick mode.
    enum PickBits : uint32_t {
        PickPosition = 0x10, // the position mark, within 8 pixels
        PickNodeBox = 0x20,
        PickVertex = 0x40,
        PickOutline = 0x80,
        PickBody = 0x100,
    };

    const std::type_info& typeInfo() const override { return typeid(Locatable); }
    const char* typeName() const override { return "Locatable"; }
    const char* typeLabel() const override { return "Locatable"; }
    const Locatable* asLocatable() const override { return this; }
    Locatable* asLocatable() override { return this; }
    bool isLocatable() const override { return true; }

    // Points the main view's camera at the object, at its stage's elevation when it lies on the stage plane.
    virtual void focus();
    virtual bool canFocus() const { return false; }
    virtual bool isOnStagePlane() const { return true; }
    virtual float3 getPosition() const { return float3(0.0f); }
    virtual double3 getPositionAccurate() const { return double3(0.0); }
    virtual float3 getCenter() const { return getPosition(); }
    virtual double3 getCenterAccurate() const { return getPositionAccurate(); }
    virtual Stage* getStage() const { return nullptr; }
    // Mode 0 and 1 choose the usual tests for items and other objects; other values are test bits.
    virtual bool pickOnScreen(const PickRay& ray, uint32_t mode) const;
    virtual bool isOnScreen(const ScreenView& view) const { return true; }
    virtual bool isInsideRect(const mat4f& viewProjection, const SelectionRect& rect) const { return false; }
    virtual bool isInsideRect(const mat4& viewProjection, const SelectionRect& rect) const { return false; }
    // The transform gizmos attach to the object while it is selected.
    virtual bool isGizmoTarget() const { return false; }
    // Its world box is drawn while it is selected.
    virtual bool showsSelectionBox() const { return false; }
    // An object dropped from the asset window moves to the drop point.
    virtual bool isPlacedOnDrop() const { return false; }
    // The link mode's mark on a candidate, in the visitor's draw list: `mode` holds the candidate state in its low
    // 24 bits (3 can be linked, 4 linked) and the hovered bits 24 and 25. The base mark is one glyph of the icon
    // font at the object's position (nothing while that font is not registered); kinds draw what they add around
    // it and then call this.
    virtual void renderLinkIndicator(Tulm::SceneVisitor* visitor, uint32_t mode);

    // Whether the pointer lies within `tolerance` pixels of one of the 12 projected edges of the world box
    // (the unit cube mapped by `box`).
    static bool boxEdgesHit(const mat4& box, const PickRay& ray, double tolerance);

    static void setFocusCamera(FocusCamera* camera);
    static FocusCamera* focusCamera();
};

} // namespace Tulm::Studio::IntegrationUI
