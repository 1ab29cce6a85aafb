/*
 * Works out how many copies of a template fit along two edges of a parallelogram, then places and
 * repeats it. Raw counts come from edge length, margin, size and gap; they are clamped and stored
 * before any copying starts. The template is placed once in a static working record, and each copy
 * is taken from there and shifted by its column and row.
 */
#include "Tulm/Shape/FeatureFill.h"

#include <math/vec3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tulm::Impl {

namespace {

using double3 = Feature::Vertex;

// How many copies of `size` with `gap` after each fit into `length`: the last one needs no gap. A step of zero
// (or less) fits any number: the count is the largest there is, which the maximum then caps.
int32_t rawCount(double length, double size, double gap) {
    constexpr double kMax = double(std::numeric_limits<int32_t>::max());
    const double step = size + gap;
    if (!(step > 0.0))
        return std::numeric_limits<int32_t>::max();
    // With length 11, size 2 and gap 1 the step is 3: floor gives 3, and the remaining 2 holds one
    // more copy without its gap, so 4. Length 10 leaves 1 and stays at 3.
    double n = std::floor(length / step);
    if (std::fmod(length, step) >= size)
        n += 1.0;
    if (std::isnan(n))
        return 0;
    // The clamp comes before the cast because converting a double outside the int32_t range is
    // undefined.
    return int32_t(std::clamp(n, -kMax, kMax));
}

// The record that holds the placed template during a call.
Feature& workingRecord() {
    static Feature record;
    return record;
}

// Assigning into the existing vectors lets the working record reuse its capacity. A field added to
// the record must be copied here too.
void copyRecord(const Feature& from, Feature& to) {
    to.vertices.assign(from.vertices.begin(), from.vertices.end());
    to.indices.assign(from.indices.begin(), from.indices.end());
    to.segments.assign(from.segments.begin(), from.segments.end());
    to.featureType = from.featureType;
}

} // namespace

void computeFeatureFill(const Feature& templ, const double3& A, const double3& B, const double3& C,
                        FeatureFillOptions<double>* options) {
    const FeatureFillOptions<double> defaults;
    const FeatureFillOptions<double>& o = options ? *options : defaults;

    constexpr double inf = std::numeric_limits<double>::infinity();
    double minX = inf, maxX = -inf, minZ = inf, maxZ = -inf;
    for (const double3& v : templ.vertices) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minZ = std::min(minZ, v.z);
        maxZ = std::max(maxZ, v.z);
    }
    const double extentX = maxX - minX; // minus infinity without vertices
    const double extentZ = maxZ - minZ;

    // The template must not be an element of this vector: it is read again after the clear.
    if (o.output)
        o.output->clear();

    const double lenAB = length(B - A);
    const double lenBC = length(C - B);
    if (lenAB < 1e-4 || lenBC < 1e-4) {
        if (options) {
            options->countU = options->countV = 0;
            options->belowMinimum = options->aboveMaximum = 1;
            options->axisU = options->axisV = double3(0.0);
        }
        return;
    }

    const double sizeU = std::abs(extentX * o.scaling[0]);
    const double sizeV = std::abs(extentZ * o.scaling[1]);
    const double3 axisU = (B - A) / lenAB;
    const double3 axisV = (C - B) / lenBC;

    const int32_t nU = rawCount(lenAB - o.margin[0], sizeU, o.gap[0]);
    const int32_t nV = rawCount(lenBC - o.margin[1], sizeV, o.gap[1]);
    // The maximum is applied last and wins over a larger minimum: raw 0, minimum 5 and maximum 3
    // give 3, with both flags set below.
    const int32_t countU = std::min(std::max(nU, o.minCountU), o.maxCountU);
    const int32_t countV = std::min(std::max(nV, o.minCountV), o.maxCountV);

    if (options) {
        options->countU = countU;
        options->countV = countV;
        options->axisU = axisU;
        options->axisV = axisV;
        options->belowMinimum = (nV < o.minCountV) || (nU < o.minCountU);
        options->aboveMaximum = (std::max(nV, o.minCountV) > o.maxCountV) || (std::max(nU, o.minCountU) > o.maxCountU);
    }
    if (countU == 0 || countV == 0)
        return;

    Feature& work = workingRecord();
    if (&templ != &work)
        copyRecord(templ, work);
    // The template's smallest x and z go to the corner, so a template off the origin is moved there, not mirrored.
    const double3 corner = A + axisU * o.margin[0] + axisV * o.margin[1];
    const double scaleU = std::abs(o.scaling[0]);
    const double scaleV = std::abs(o.scaling[1]);
    // Template x from 5 to 7 with scale 2 lands at 0 to 4 along U, which is the span sizeU stands
    // for.
    for (double3& v : work.vertices)
        v = corner + axisU * ((v.x - minX) * scaleU) + axisV * ((v.z - minZ) * scaleV);

    // A negative maximum gives a negative count, which passes the zero test above and would turn
    // huge in the size_t casts below.
    if (countU < 1 || countV < 1 || !options || !o.output)
        return;
    std::vector<Feature>& out = *o.output;
    out.reserve(size_t(countU) * size_t(countV));
    for (int32_t j = 0; j < countV; ++j) {
        for (int32_t i = 0; i < countU; ++i) {
            out.emplace_back();
            Feature& copy = out.back();
            copyRecord(work, copy);
            // Computed from the indices rather than summed, so rounding does not build up along a
            // row.
            const double3 shift = axisU * ((sizeU + o.gap[0]) * i) + axisV * ((sizeV + o.gap[1]) * j);
            for (double3& v : copy.vertices)
                v += shift;
        }
    }
}

} // namespace Tulm::Impl
