// The gizmo's placement on screen, the drag mathematics of each handle and the per-frame turning of the handles
// that face the camera.
#include "Tulm/Draw/Gizmo.h"

#include "Tulm/Draw/detail/GizmoState.h"

#include <math/mat3.h>

#include <algorithm>
#include <cmath>

namespace Tulm {

using namespace filament::math;

namespace {

constexpr double kTwoPi = 6.28318530717958647692;
// Each scale factor stays above this: a factor of 0 would make the target's transform singular.
constexpr double kMinScaleFactor = 1e-4;
// Ring 0 turns about axis 1, ring 1 about axis 2 and ring 2 about axis 0. Both drag and
// placeHandles use this table, so the picked ring and the turned one agree.
const int kRingAxis[3] = {1, 2, 0};

// Depth is dropped, so lengths and angles taken from the results are measured on the screen. With
// w = 0 there is nothing to divide by and the raw x and y are returned.
double3 ndcOf(const mat4& projectionView, const double3& p) {
    const double4 q = projectionView * double4(p, 1.0);
    return q.w != 0.0 ? double3(q.x / q.w, q.y / q.w, 0.0) : double3(q.x, q.y, 0.0);
}

mat4 rotationPart(const mat4& m) {
    mat4 r;
    for (int c = 0; c < 3; ++c) {
        // Scaling each column to unit length removes scale, and translation is not copied; a shear
        // would remain. A zero column stays zero instead of turning into NaN.
        const double l = length(m[c].xyz);
        r[c] = double4(l > 0.0 ? m[c].xyz / l : double3(0.0), 0.0);
    }
    return r;
}

mat4 quatMatrix(const double4& q) {
    Impl::TRS t;
    t.rotation = q;
    const mat3 r = Gizmo::rotationMatrix(t);
    mat4 m;
    for (int c = 0; c < 3; ++c) {
        m[c] = double4(r[c], 0.0);
    }
    return m;
}

bool finite(const mat4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!std::isfinite(m[c][r])) {
                return false;
            }
        }
    }
    return true;
}

// The point of the line through `origin` along `direction` nearest to `p` (all in the screen plane).
double3 onLine(const double3& origin, const double3& direction, const double3& p) {
    // This needs a direction of unit length, as the dot product is not divided by its squared
    // length.
    return origin + direction * dot(p - origin, direction);
}

void transformPart(Gizmo::Mesh& mesh, size_t part, const mat4& m) {
    if (part >= mesh.parts.size()) {
        return;
    }
    const Gizmo::Part& p = mesh.parts[part];
    // Changes the vertices in place, so it relies on drawMesh being a fresh copy and on parts that
    // share no vertices, which would be transformed twice.
    for (uint64_t v = p.minIndex; v <= p.maxIndex && v < mesh.vertices.size(); ++v) {
        float3& pos = mesh.vertices[v].position;
        const double4 q = m * double4(double3(pos), 1.0);
        pos = float3(q.w != 0.0 ? q.xyz / q.w : q.xyz);
    }
}

} // namespace

// Sets this frame's gizmo matrix. At rest it follows the target; in a drag it is built from the
// placement captured at the press plus the whole change since, so rounding does not add up from
// frame to frame.
void Gizmo::place(const mat4& W, const mat4& L) {
    State& s = *state;
    const double3 o = W[3].xyz;
    const double4 pv = s.view * double4(o, 1.0);
    const double3 p = pv.w != 0.0 ? pv.xyz / pv.w : pv.xyz;
    const double3 a = ndcOf(s.projection, p);
    const double3 b = ndcOf(s.projection, p + double3(1.0, 0.0, 0.0));
    const double lNdc = length(b - a);
    // lNdc is how much of the screen one unit to the right covers at the target's depth. The
    // screen is 2 wide in NDC, so k is the view's width in world units there: 0.1 gives 20.
    const double k = lNdc > 0.0 && std::isfinite(lNdc) ? 2.0 / lNdc : 1.0;
    s.unitsPerNdc = k;
    // The size in pixels becomes world units, capped at an eighth of the view's width. With k = 20
    // and 256 pixels, a width of 2560 gives 2.0, while 1920 would give 2.67 and is held at 2.5.
    s.scale = std::min(double(s.style.sizeInPixels) * s.pixel[0] * k, 0.125 * k);

    mat4 R;
    switch (getOrientation()) {
    case Orientation::World:
        break;
    case Orientation::View:
        R = rotationPart(s.camera);
        break;
    case Orientation::Local: {
        Decomposition d;
        // If the matrix cannot be decomposed, R stays the identity and the handles use the world
        // axes.
        if (decomposeMatrix(W, d)) {
            R = d.rotation;
        }
        break;
    }
    }
    const mat4 S = mat4::scaling(double3(s.scale));
    if (!isDragging()) {
        s.gizmoMatrix = R * S;
        s.gizmoMatrix[3] = double4(o, 1.0);
        s.before = L;
        s.after = L;
        return;
    }
    // Runs in the drag's first update only. W must be captured before drag writes to the target,
    // since all later motion is applied to this start matrix.
    if (gizmoFlags & DRAG_BEGAN) {
        s.startOrigin = mat4::translation(o);
        s.startOrientation = R;
        s.startWorld = W;
        s.startTRS = Impl::TRS{};
        setFromMatrix(s.startTRS, W);
        s.delta = Impl::TRS{};
        s.deltaMatrix = mat4{};
        s.sign = 0;
    }
    drag(W, L);
    // A scale drag leaves the handles where they were. Otherwise the delta sits between start
    // origin and start orientation, so a rotation turns them about that origin; S is this frame's,
    // which keeps their size on screen.
    const mat4 D = mode == SCALE ? mat4{} : s.deltaMatrix;
    s.gizmoMatrix = s.startOrigin * D * s.startOrientation * S;
}

// Works out the total change since the press for the active handle, applies it to the start matrix
// and writes the target's new local transform. Rays and hits come from handleEvent, and the scale
// factors from place.
void Gizmo::drag(const mat4& W, const mat4& L) {
    State& s = *state;
    const mat4 axes = rotationPart(s.startOrientation);
    const int c = s.active;
    const bool began = (gizmoFlags & DRAG_BEGAN) != 0;
    const bool moved = (gizmoFlags & DRAG_MOVED) != 0;
    const PickRay& start = s.rays[0];
    const PickRay& current = s.rays[2];
    const double3 o = W[3].xyz;
    const double k = s.unitsPerNdc;
    const double inverseWidth = s.pixel[0];
    const mat4 projectionView = s.projection * s.view;

    // Axis handles of translate and scale: the pointer projected on the axis, or, for an axis that points at the
    // camera, the vertical pointer motion.
    auto axisMotion = [&](double factor, double3& out) {
        if (began) {
            // The choice is made once, at the start, and kept in s.sign: 0 means projecting on the
            // axis, anything else vertical motion. Switching midway would make the target jump.
            s.sign = axisFacesCamera(c, axes, s.camera);
            if (s.sign == 0) {
                s.projected[0] = s.projected[1] = s.projected[2] = projectOnAxis(c, current, axes, o);
            }
        } else if (s.sign == 0) {
            s.projected[1] = s.projected[2];
            s.projected[2] = projectOnAxis(c, current, axes, o);
        }
        // Without a new move `out` keeps its value, so the delta found earlier stands.
        if (!moved) {
            return false;
        }
        if (s.sign != 0) {
            const double sigma = s.sign < 1 ? -1.0 : 1.0;
            // Pointer travel as a share of the view's width, times that width in world units: 192
            // of 1920 pixels with k = 20 moves 2 units along the axis.
            out = sigma * (current.y - start.y) * inverseWidth * k * factor * axes[c].xyz;
        } else {
            out = (s.projected[2] - s.projected[0]) * factor;
        }
        return true;
    };

    if (mode == TRANSLATE) {
        double3 t = s.delta.translation;
        bool changed = false;
        if (c >= 0 && c <= 2) {
            changed = axisMotion(1.0, t);
        } else if (c >= 3 && c <= 6 && moved) {
            // The distance between the points hit at the press and now, not since the last event,
            // so it replaces the old translation.
            t = s.hits[2] - s.hits[0];
            changed = true;
        }
        if (changed && any(notEqual(t, s.delta.translation))) {
            s.delta.translation = t;
            s.delta.flags |= Impl::TRS::MATRIX_DIRTY;
            s.deltaMatrix = mat4::translation(t);
        }
    } else if (mode == ROTATE) {
        bool changed = false;
        double4 q{0.0, 0.0, 0.0, 1.0};
        if (c >= 0 && c <= 2) {
            const int i = kRingAxis[c];
            const double3 a = axes[i].xyz;
            auto project = [&](const PickRay& ray, double3& point) {
                if (s.sign != 0) {
                    point = onLine(s.edgePoint, s.edgeDirection, double3(ray.ndc.x, ray.ndc.y, 0.0));
                } else {
                    // If the ray runs along the ring's plane the point keeps its last value, and
                    // the ring holds its angle for that move.
                    projectOnPlane(i, ray, axes, o, point);
                }
            };
            if (began) {
                s.sign = ringEdgeOn(i, axes, s.camera);
                if (s.sign != 0) {
                    // Seen edge-on the ring is a line: motion across its projected axis turns it.
                    s.edgePoint = ndcOf(projectionView, o);
                    const double3 d = ndcOf(projectionView, o + a) - s.edgePoint;
                    // Swapping the components and negating one gives a right angle to the
                    // projected axis. If the axis shrinks to a point on screen, the horizontal is
                    // used instead.
                    const double3 across{d.y, -d.x, 0.0};
                    const double l = length(across);
                    s.edgeDirection = l > 0.0 ? across / l : double3(1.0, 0.0, 0.0);
                }
                project(current, s.projected[2]);
                s.projected[0] = s.projected[1] = s.projected[2];
            } else {
                s.projected[1] = s.projected[2];
                project(current, s.projected[2]);
            }
            if (moved) {
                double theta;
                if (s.sign != 0) {
                    const double3 d = s.projected[2] - s.projected[0];
                    // One NDC unit of travel, half the view's width, is a full turn: 0.25 gives a
                    // quarter turn.
                    theta = std::fmod(length(d) * kTwoPi, kTwoPi);
                    // The length has lost its direction, so the angle's sign comes from which way
                    // the pointer went along the line and from which side the ring is seen.
                    if ((dot(d, s.edgeDirection) > 0.0) != (s.sign >= 1)) {
                        theta = -theta;
                    }
                } else {
                    theta = signedAngle(s.projected[0] - o, s.projected[2] - o, a);
                }
                q = quatFromAxisAngle(a, theta);
                changed = true;
            }
        } else if (c == 3 && moved) {
            const double3 centre = ndcOf(projectionView, o);
            const double theta = signedAngle(double3(start.ndc.x, start.ndc.y, 0.0) - centre,
                                             double3(current.ndc.x, current.ndc.y, 0.0) - centre, {0.0, 0.0, 1.0});
            // The angle is swept around the target's projected origin, and the turn is about the
            // camera's own z axis, so the target follows the pointer on screen.
            q = quatFromAxisAngle(s.camera[2].xyz, theta);
            changed = true;
        }
        if (changed) {
            s.deltaMatrix = quatMatrix(q);
            setRotation(s.delta, q);
        }
    } else if (mode == SCALE) {
        // A move across a sixteenth of the view's width adds 1 to the factor: with k = 20, f is
        // 0.8 and 1.25 units give +1.
        const double f = 16.0 / k;
        const mat3 Rs = rotationMatrix(s.startTRS);
        double3 v{0.0};
        bool changed = false;
        if (c >= 0 && c <= 2) {
            changed = axisMotion(f, v);
        } else if (c >= 3 && c <= 5 && moved) {
            v = (s.hits[2] - s.hits[0]) * f;
            changed = true;
        } else if (c == 6 && moved) {
            const double dx = current.ndc.x - start.ndc.x;
            const double dy = current.ndc.y - start.ndc.y;
            // The same rate as f horizontally, since NDC is 2 wide: 0.125 gives 1 and doubles the
            // size.
            const double u = 8.0 * std::sqrt(dx * dx + dy * dy);
            // Turned by Rs so that the transpose below cancels it and the three factors come out
            // equal.
            v = Rs * double3(u);
            changed = true;
        }
        if (changed) {
            // The transpose takes the motion from world space to the target's own axes. With no
            // rotation, v = (0.5, 0, 0) gives factors (1.5, 1, 1).
            double3 factor = 1.0 + transpose(Rs) * v;
            factor = max(factor, double3(kMinScaleFactor));
            if (any(notEqual(factor, s.delta.scale))) {
                s.delta.scale = factor;
                s.delta.flags |= Impl::TRS::MATRIX_DIRTY;
            }
        }
    }

    // The new transform: the change applied to the start world matrix itself (not to a decomposition of it, which
    // would drop a shear), translated, turned about the start origin, scaled along the target's own axes.
    const Impl::TRS& d = s.delta;
    // Between the press and the first move the delta is still exactly the identity, and L is
    // written back as it was read, free of rounding.
    const bool identity = all(equal(d.translation, double3(0.0))) &&
                          all(equal(d.rotation, double4(0.0, 0.0, 0.0, 1.0))) && all(equal(d.scale, double3(1.0)));
    mat4 local = L;
    if (!identity) {
        const double3 o0 = s.startWorld[3].xyz;
        const mat4 world = mat4::translation(d.translation) * mat4::translation(o0) * quatMatrix(d.rotation) *
                           mat4::translation(-o0) * s.startWorld * mat4::scaling(d.scale);
        // P = W L^-1, so P^-1 world = L W^-1 world. A singular transform gives no usable parent: keep the target.
        if (std::abs(det(W)) > 1e-300 && std::abs(det(L)) > 1e-300) {
            // W and L are this frame's, so the result fits the parent's present placement even if
            // the parent has moved during the drag.
            const mat4 candidate = L * inverse(W) * world;
            if (finite(candidate)) {
                local = candidate;
            }
        }
    }
    setLocal(target, local);
    // The listeners' `before` is the local transform at this frame's start, while the delta counts
    // from the press.
    s.before = L;
    s.after = local;
}

void Gizmo::placeHandles() {
    State& s = *state;
    const mat4& G = s.gizmoMatrix;
    ShapeSet& set = s.pickSets[size_t(mode)];
    const double shapeScale =
        std::sqrt((dot(G[0].xyz, G[0].xyz) + dot(G[1].xyz, G[1].xyz) + dot(G[2].xyz, G[2].xyz)) / 2.0);
    // Each shape gets the plain gizmo matrix first, so picking follows the gizmo even when the
    // early return below skips the turning; the rings are overwritten further on.
    for (size_t id = 0; id < set.size(); ++id) {
        set.setTransform(int(id), G, shapeScale);
    }
    if (std::abs(det(G)) < 1e-300) {
        return;
    }
    const mat4 Ginv = inverse(G);
    const double3 o = G[3].xyz;
    const double4 pv = s.view * double4(o, 1.0);
    // In a plane parallel to the screen, at the gizmo's on-screen size.
    const mat4 facing = Ginv * s.camera * mat4::translation(pv.xyz / pv.w) * mat4::scaling(double3(s.scale));
    Mesh& mesh = s.drawMesh;
    if (mode == TRANSLATE || mode == SCALE) {
        transformPart(mesh, 6, facing);
        transformPart(mesh, 7, facing);
    } else if (mode == ROTATE) {
        for (int part = 0; part < 3; ++part) {
            const mat4 turn =
                Ginv * mat4::translation(o) * ringFacing(kRingAxis[part], G, s.camera) * mat4::translation(-o) * G;
            transformPart(mesh, size_t(part), turn);
            // G * turn is where the ring is drawn, so picking meets the same arc the user sees.
            set.setTransform(part, G * turn, shapeScale);
        }
        transformPart(mesh, 3, facing);
        set.setTransform(3, G * facing, shapeScale);
    }
}

} // namespace Tulm
