#pragma once

#include "Tulm/Plan/Anchor.h"
#include "Tulm/Plan/Object.h"

#include <memory>
#include <string>

namespace Tulm::Plan {

// A POI's label on the plan: a text at a world point, optionally held at an offset from its POI's geometry. Its
// `center` and `halfExtents` are its text box in pixels around the projected point, which the renderer keeps
// current as it draws the label: a label that was never drawn cannot be picked. Main thread only.
class Label : public Object {
public:
    Label() : Object(KIND_LABEL) {}
    explicit Label(uint32_t flagWord) : Object(flagWord) {}

    // Bounds, position, depth key and anchor of a label source, and its text into this label's own string when it
    // has one (an item's label keeps showing its item's name).
    void assign(const Object& source) override;
    // An offset anchor keeps the moved label where it is moved to.
    void translate(const filament::math::double3& delta) override;
    void transform(const filament::math::mat4& matrix) override;
    void forEachVertex(const VertexFunction& function) override;
    void setPosition(const filament::math::double3& p) override;
    bool setElevation(double value) override;
    const filament::math::double3& position() override { return point; }
    const filament::math::double3& vertex(int) const override { return point; }
    filament::math::double3& vertex(int) override { return point; }
    int vertexCount() const override { return 1; }
    // 0 when the pointer lies strictly inside the text box; the radius and range are ignored.
    int pick(const PickContext* pick, filament::math::double3* out, int first, int end, double radius) const override;
    bool isVisible(const Impl::Frustum& frustum) const override;
    // The text box overlaps the rectangle (its corners in either order).
    bool intersectsRect(const filament::math::double3& c0, const filament::math::double3& c1,
                        const filament::math::mat4& toPixels) const override;
    Bounds bounds() const override { return {point, filament::math::double3(0.0)}; }
    // The text stays.
    void clear() override;
    void refresh() override { point = anchor.resolve(point); }
    Label* asLabel() override { return this; }
    const Label* asLabel() const override { return this; }

    // Gives the label a string of its own (empty the first time), which `text` then points at; working copies
    // have one.
    std::string& makeOwnText();
    bool ownsText() const { return ownText != nullptr; }
    // The shown text, or null.
    const std::string* text = nullptr;
    // The label's world point (the `position` of the object interface).
    filament::math::double3 point{0.0};
    // The depth key the overlay sorts the labels of a view by.
    double aux = 0.0;
    Anchor anchor;

private:
    std::unique_ptr<std::string> ownText;
};

} // namespace Tulm::Plan
