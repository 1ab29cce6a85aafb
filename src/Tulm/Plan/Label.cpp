/*
 * Treats a label as a world point with a box in pixels, whose centre is an offset from the
 * projected point. Picking and the rectangle test therefore project the point first and add the
 * box afterwards. Translating, transforming and setting the position also carry the anchor along,
 * so that it agrees with the moved point.
 */
#include "Tulm/Plan/Label.h"

#include "Tulm/Plan/detail/Projection.h"

#include <algorithm>

namespace Tulm::Plan {

using filament::math::double3;
using filament::math::mat4;

void Label::assign(const Object& source) {
    const Label* label = source.asLabel();
    if (!label || label == this) {
        return;
    }
    center = label->center;
    halfExtents = label->halfExtents;
    point = label->point;
    aux = label->aux;
    anchor = label->anchor;
    // Only a label with its own string takes the source's text; otherwise its `text` pointer stays
    // as it is.
    if (ownText) {
        ownText->assign(label->text ? *label->text : std::string());
    }
}

void Label::translate(const double3& delta) {
    // With the target at 10 and offset 3, a delta of 2 makes the offset 5, so the anchor resolves
    // to 15, like the moved point.
    if (anchor.kind == Anchor::OFFSET && anchor.target) {
        anchor.offset += delta;
    }
    point += delta;
}

void Label::transform(const mat4& matrix) {
    point = detail::through(matrix, point);
    anchor.update(point);
}

void Label::forEachVertex(const VertexFunction& function) {
    int index = 0;
    function(point, index);
    // Runs after the function, so that a change it made to the point reaches the anchor.
    anchor.update(point);
}

void Label::setPosition(const double3& p) {
    point = p;
    anchor.update(point);
}

bool Label::setElevation(double value) {
    if (value == elevation) {
        return false;
    }
    elevation = value;
    point.y = value;
    return true;
}

int Label::pick(const PickContext* pick, double3* out, int, int, double) const {
    if (!pick || (halfExtents.x == 0.0 && halfExtents.y == 0.0 && halfExtents.z == 0.0)) {
        return -1;
    }
    const PickRay& ray = pick->ray();
    const double3 p = detail::pixels(ray, point);
    const double cx = p.x + center.x, cy = p.y + center.y;
    const double hx = halfExtents.x, hy = halfExtents.y;
    // A point at pixel x 200 with centre 10 and half width 30 is hit for pointer x strictly
    // between 180 and 240.
    if (!(cx - hx < ray.x && ray.x < cx + hx && cy - hy < ray.y && ray.y < cy + hy)) {
        return -1;
    }
    if (out) {
        *out = point;
    }
    return 0;
}

bool Label::isVisible(const Impl::Frustum& frustum) const {
    return pointVisible(frustum, point);
}

bool Label::intersectsRect(const double3& c0, const double3& c1, const mat4& toPixels) const {
    const double3 p = detail::through(toPixels, point);
    const double cx = p.x + center.x, cy = p.y + center.y;
    // Overlap per axis: the larger low edge must not pass the smaller high edge. The min and max
    // over c0 and c1 accept the corners in either order.
    const double lowX = std::max(cx - halfExtents.x, std::min(c0.x, c1.x));
    const double highX = std::min(cx + halfExtents.x, std::max(c0.x, c1.x));
    const double lowY = std::max(cy - halfExtents.y, std::min(c0.y, c1.y));
    const double highY = std::min(cy + halfExtents.y, std::max(c0.y, c1.y));
    return lowX <= highX + 0.0001 && lowY <= highY + 0.0001;
}

void Label::clear() {
    center = double3(0.0);
    halfExtents = double3(0.0);
    point = double3(0.0);
    aux = 0.0;
    anchor.clear();
    flags &= KIND_MASK;
}

std::string& Label::makeOwnText() {
    if (!ownText) {
        ownText = std::make_unique<std::string>();
    }
    // A new string starts empty, without the text shown before; a repeated call returns the same
    // string with its content.
    text = ownText.get();
    flags |= OWNS_DEPENDANTS;
    return *ownText;
}

} // namespace Tulm::Plan
