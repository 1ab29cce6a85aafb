#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Tulm::DistanceField {

struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(double s, Vec2 a) { return {s * a.x, s * a.y}; }
inline double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// The colour channels an edge takes part in: bit 0 red, bit 1 green, bit 2 blue.
enum EdgeColor : uint8_t { BLACK = 0, RED = 1, GREEN = 2, YELLOW = 3, BLUE = 4, MAGENTA = 5, CYAN = 6, WHITE = 7 };

// The distance from a point to an edge, positive on the edge's left, and for a nearest point at one of the edge's
// ends the cosine between the edge's direction there and the direction to the point (0 when the nearest point lies
// inside the edge): of two edges at the same distance (a corner), the one the point lies square to is nearer.
struct SignedDistance {
    double distance = -1e240;
    double dot = 1.0;

    bool nearerThan(const SignedDistance& other) const;
};

// One edge of a contour: a line (degree 1), a quadratic (2) or a cubic (3) Bezier segment with its control points.
struct Edge {
    int degree = 1;
    std::array<Vec2, 4> p{};
    EdgeColor color = WHITE;

    static Edge line(Vec2 a, Vec2 b);
    static Edge quadratic(Vec2 a, Vec2 c, Vec2 b);
    static Edge cubic(Vec2 a, Vec2 c1, Vec2 c2, Vec2 b);

    Vec2 start() const { return p[0]; }
    Vec2 end() const { return p[size_t(degree)]; }
    Vec2 point(double t) const;
    // The tangent at t, falling back on the chord towards the next distinct control point where the derivative
    // vanishes (a control point on an end).
    Vec2 direction(double t) const;
    bool degenerate() const;

    // The nearest point of the edge to `q`; `param` receives its parameter in [0, 1].
    SignedDistance signedDistance(Vec2 q, double& param) const;
    // The distance to the edge extended along its end tangents beyond the end `param` found, where that is
    // nearer: what keeps the corners of a multi-channel field sharp.
    double pseudoDistance(const SignedDistance& d, Vec2 q, double param) const;
    // Where the edge crosses the horizontal line at `y`: up to three x positions with the crossing's direction
    // (+1 upwards in y, -1 downwards). Returns the count.
    int crossings(double y, double x[3], int direction[3]) const;
    // The box of the control points, which holds the edge.
    void bounds(double& left, double& bottom, double& right, double& top) const;
    void splitInThirds(Edge out[3]) const;
    void reverse();
};

} // namespace Tulm::DistanceField
