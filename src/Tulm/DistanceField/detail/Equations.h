#pragma once

namespace Tulm::DistanceField::detail {

// Real roots of a x^2 + b x + c = 0 and a x^3 + b x^2 + c x + d = 0, falling back on the lower degree where the
// leading coefficient vanishes against the others. Returns the count, -1 for an equation every x solves.
int solveQuadratic(double x[2], double a, double b, double c);
int solveCubic(double x[3], double a, double b, double c, double d);

} // namespace Tulm::DistanceField::detail
