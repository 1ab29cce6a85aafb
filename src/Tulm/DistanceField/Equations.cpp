/*
 * Closed-form real roots of quadratics and cubics, where the cubic falls back on the quadratic
 * when its leading coefficient is negligible. The roots come in no fixed order, and only as many
 * entries as the returned count are meaningful.
 */
#include "Tulm/DistanceField/detail/Equations.h"

#include <cmath>

namespace Tulm::DistanceField::detail {

int solveQuadratic(double x[2], double a, double b, double c) {
    if (a == 0.0 || std::fabs(b) > 1e12 * std::fabs(a)) {
        if (b == 0.0) {
            // -1 means that every x is a solution; a loop up to the count treats it as no roots.
            return c == 0.0 ? -1 : 0;
        }
        x[0] = -c / b;
        return 1;
    }
    const double discriminant = b * b - 4.0 * a * c;
    if (discriminant > 0.0) {
        const double s = std::sqrt(discriminant);
        x[0] = (-b + s) / (2.0 * a);
        x[1] = (-b - s) / (2.0 * a);
        return 2;
    }
    if (discriminant == 0.0) {
        x[0] = -b / (2.0 * a);
        return 1;
    }
    return 0;
}

int solveCubic(double x[3], double a, double b, double c, double d) {
    if (a == 0.0) {
        return solveQuadratic(x, b, c, d);
    }
    const double bn = b / a;
    if (std::fabs(bn) > 1e6) {
        return solveQuadratic(x, b, c, d);
    }
    const double cn = c / a, dn = d / a;
    const double q = (bn * bn - 3.0 * cn) / 9.0;
    const double r = (bn * (2.0 * bn * bn - 9.0 * cn) + 27.0 * dn) / 54.0;
    const double r2 = r * r, q3 = q * q * q;
    const double shift = bn / 3.0;
    if (r2 < q3) {
        // Three distinct real roots. For 1, -6, 11, -6: q = 1/3, r = 0 and shift = -2, giving 1,
        // 3, 2 in that order. The clamp keeps rounding from pushing acos out of its domain.
        const double t = std::acos(std::fmax(-1.0, std::fmin(1.0, r / std::sqrt(q3))));
        const double m = -2.0 * std::sqrt(q);
        x[0] = m * std::cos(t / 3.0) - shift;
        x[1] = m * std::cos((t + 2.0 * M_PI) / 3.0) - shift;
        x[2] = m * std::cos((t - 2.0 * M_PI) / 3.0) - shift;
        return 3;
    }
    // Adding two non-negative terms before applying the sign avoids cancellation; `big` is zero
    // only for a triple root, where q / big would divide by zero.
    const double big = -std::copysign(std::cbrt(std::fabs(r) + std::sqrt(r2 - q3)), r);
    const double small = big == 0.0 ? 0.0 : q / big;
    x[0] = big + small - shift;
    x[1] = -0.5 * (big + small) - shift;
    // The other two roots are real (and equal) only when the imaginary part vanishes.
    if (std::fabs(0.5 * std::sqrt(3.0) * (big - small)) < 1e-14 * (std::fabs(big) + 1.0)) {
        return 2;
    }
    return 1;
}

} // namespace Tulm::DistanceField::detail
