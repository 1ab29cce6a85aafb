// Paints (solid, gradients, patterns), their sampling, and the transfer of 8-bit RGBA images.
#include "Tulm/Carto/Canvas.h"

#include "Tulm/Carto/Srgb.h"

#include <algorithm>
#include <cmath>

namespace Tulm::Carto {

namespace {

// Pixels with less alpha than this read back as fully transparent, which keeps `getImageData` from
// dividing by almost nothing.
constexpr float kCoverageEpsilon = 0.00012254903f;

// Clamps to 0..1; NaN becomes 0.
float unit(float v) {
    return std::fmin(std::fmax(v, 0.0f), 1.0f);
}

// Catmull-Rom: 1 at 0, 0 at 1 and 2.
float catmullRom(float s) {
    // Two cubics that meet at s = 1. The outer one is negative between 1 and 2 (-0.0625 at 1.5),
    // so filtered values can overshoot the texels' range. The formula does not fall to 0 past 2,
    // so callers must keep s within 0..2.
    return s < 1.0f ? (1.5f * s - 2.5f) * s * s + 1.0f : ((-0.5f * s + 2.5f) * s - 4.0f) * s + 2.0f;
}

// Ordered dither added before truncation to 8 bits, by (y & 3, x & 3).
constexpr float kDither[4][4] = {
    {1 / 32.0f, 17 / 32.0f, 5 / 32.0f, 21 / 32.0f},
    {25 / 32.0f, 9 / 32.0f, 29 / 32.0f, 13 / 32.0f},
    {7 / 32.0f, 23 / 32.0f, 3 / 32.0f, 19 / 32.0f},
    {31 / 32.0f, 15 / 32.0f, 27 / 32.0f, 11 / 32.0f},
};

} // namespace

// Stores the colour premultiplied, since `samplePaint` hands a solid paint out as it stands.
void Canvas::setColor(int slot, float r, float g, float b, float a) {
    Paint& paint = slot ? strokePaint_ : fillPaint_;
    const float alpha = unit(a);
    paint.type = PaintType::solid;
    paint.stopOffsets.clear();
    paint.colors.assign(
        {Srgb::toLinear(unit(r)) * alpha, Srgb::toLinear(unit(g)) * alpha, Srgb::toLinear(unit(b)) * alpha, alpha});
}

// Drops the slot's old stops, so the gradient paints nothing until `addColorStop` is called. The
// end points stay in user space and are compared with positions mapped back through the inverse
// matrix at drawing time, so a later transform change moves the gradient.
void Canvas::setLinearGradient(int slot, float x0, float y0, float x1, float y1) {
    Paint& paint = slot ? strokePaint_ : fillPaint_;
    paint.type = PaintType::linearGradient;
    paint.colors.clear();
    paint.stopOffsets.clear();
    paint.x0 = x0, paint.y0 = y0, paint.x1 = x1, paint.y1 = y1;
}

void Canvas::setRadialGradient(int slot, float x0, float y0, float r0, float x1, float y1, float r1) {
    // Written as negations so that a NaN radius is refused as well; the slot then keeps its old
    // paint.
    if (!(r0 >= 0.0f) || !(r1 >= 0.0f))
        return;
    Paint& paint = slot ? strokePaint_ : fillPaint_;
    paint.type = PaintType::radialGradient;
    paint.colors.clear();
    paint.stopOffsets.clear();
    paint.x0 = x0, paint.y0 = y0, paint.r0 = r0;
    paint.x1 = x1, paint.y1 = y1, paint.r1 = r1;
}

void Canvas::addColorStop(int slot, float offset, float r, float g, float b, float a) {
    Paint& paint = slot ? strokePaint_ : fillPaint_;
    if (paint.type != PaintType::linearGradient && paint.type != PaintType::radialGradient)
        return;
    if (!(offset >= 0.0f && offset <= 1.0f))
        return;
    // After every stop at or before the offset, so equal offsets keep their order (a hard edge).
    const auto at = std::upper_bound(paint.stopOffsets.begin(), paint.stopOffsets.end(), offset);
    // Taken before the insertion, which invalidates `at`. With stops 0, 0.5, 1 a second 0.5 gets
    // index 2, and its colour goes in at float 8, keeping four floats per stop in step with the
    // offsets.
    const size_t index = size_t(at - paint.stopOffsets.begin());
    paint.stopOffsets.insert(at, offset);
    // Left unmultiplied by alpha: `samplePaint` mixes straight colours and multiplies afterwards.
    const float color[4] = {Srgb::toLinear(unit(r)), Srgb::toLinear(unit(g)), Srgb::toLinear(unit(b)), unit(a)};
    paint.colors.insert(paint.colors.begin() + std::ptrdiff_t(index * 4), color, color + 4);
}

// Converts the image into the paint's own texels, so the caller's buffer is not needed afterwards.
// Does no checks itself: `setPattern` and `drawImage` refuse a null pointer and empty sizes first.
void Canvas::setImagePaint(Paint& paint, const uint8_t* rgba, int width, int height, int stride, int repetition) {
    const float* lin = Srgb::byteToLinear();
    paint.type = PaintType::pattern;
    paint.stopOffsets.clear();
    paint.colors.resize(size_t(width) * size_t(height) * 4);
    float* out = paint.colors.data();
    for (int i = 0; i < height; ++i) {
        // The offset is computed in `ptrdiff_t`, so large images do not overflow int and a
        // negative stride walks the rows upwards.
        const uint8_t* row = rgba + std::ptrdiff_t(i) * stride;
        for (int j = 0; j < width; ++j, out += 4) {
            const float a = float(row[4 * j + 3]) / 255.0f;
            out[0] = lin[row[4 * j]] * a;
            out[1] = lin[row[4 * j + 1]] * a;
            out[2] = lin[row[4 * j + 2]] * a;
            out[3] = a;
        }
    }
    paint.patternWidth = width;
    paint.patternHeight = height;
    paint.repetition = repetition;
}

void Canvas::setPattern(int slot, const uint8_t* rgba, int width, int height, int stride, int repetition) {
    if (!rgba || width <= 0 || height <= 0)
        return;
    setImagePaint(slot ? strokePaint_ : fillPaint_, rgba, width, height, stride, repetition);
}

// Gives the paint's premultiplied linear colour at a device position. Gradients and patterns are
// evaluated in user space through the inverse matrix. The output is cleared first, so each early
// return below means transparent.
void Canvas::samplePaint(Paint& paint, float x, float y, bool clampTexels, float out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    // A gradient that has no stops yet ends here, so the stop lookup below can count on at least
    // one.
    if (paint.colors.empty())
        return;
    if (paint.type == PaintType::solid) {
        std::copy(paint.colors.begin(), paint.colors.begin() + 4, out);
        return;
    }
    const Point p = toUser({x, y});
    const float u = p.x, v = p.y;
    if (paint.type == PaintType::linearGradient || paint.type == PaintType::radialGradient) {
        float t;
        const float dx = paint.x1 - paint.x0, dy = paint.y1 - paint.y0;
        if (paint.type == PaintType::linearGradient) {
            // t is the projection of the point on the axis, 0 at the start and 1 at the end: with
            // an axis from x = 0 to 10, u = 2.5 gives 25 / 100 = 0.25. A zero-length axis has no
            // direction and paints nothing.
            const float L = dx * dx + dy * dy;
            if (L == 0.0f)
                return;
            t = ((u - paint.x0) * dx + (v - paint.y0) * dy) / L;
        } else {
            // Looks for the t whose circle, with centre and radius interpolated between the two
            // given circles, passes through the point. Setting the squared distance to that centre
            // equal to the squared radius gives A t² + B t + C = 0.
            const float px = u - paint.x0, py = v - paint.y0, dr = paint.r1 - paint.r0;
            const float dd = dx * dx + dy * dy;
            const float A = dd - dr * dr;
            const float B = -2.0f * (px * dx + py * dy + paint.r0 * dr);
            const float C = px * px + py * py - paint.r0 * paint.r0;
            const float D = B * B - 4.0f * A * C;
            // With a negative discriminant no circle of the family reaches the point; two
            // identical circles define no gradient.
            if (D < 0.0f || (dd == 0.0f && dr == 0.0f))
                return;
            if (A == 0.0f) {
                // Start circle touching the end circle from inside: the quadratic degenerates to a line.
                if (B == 0.0f)
                    return;
                t = -C / B;
                if (paint.r0 + dr * t < 0.0f)
                    return;
            } else {
                // When A is positive this root is the larger t, which wins if its radius is not
                // negative. For concentric circles of radius 0 and 10 and a point 5 away, A =
                // -100, B = 0, C = 25: this root is -0.5 with radius -5, so the other one, 0.5
                // with radius 5, is taken.
                t = (std::sqrt(D) - B) / (2.0f * A);
                if (!(paint.r0 + dr * t >= 0.0f)) {
                    t = (-B - std::sqrt(D)) / (2.0f * A);
                    if (!(paint.r0 + dr * t >= 0.0f))
                        return;
                }
            }
        }
        const std::vector<float>& offsets = paint.stopOffsets;
        // The number of stops at or before t. Before the first stop and after the last one the end
        // colours continue.
        const size_t i = size_t(std::upper_bound(offsets.begin(), offsets.end(), t) - offsets.begin());
        const float* c;
        float mixed[4];
        if (i == 0) {
            c = paint.colors.data();
        } else if (i >= offsets.size()) {
            c = paint.colors.data() + (offsets.size() - 1) * 4;
        } else {
            // The divisor cannot be zero, because offsets[i - 1] <= t < offsets[i]. Between stops
            // 0.2 and 0.6, t = 0.3 gives 0.25.
            const float f = (t - offsets[i - 1]) / (offsets[i] - offsets[i - 1]);
            const float* a = paint.colors.data() + (i - 1) * 4;
            const float* b = a + 4;
            for (int k = 0; k < 4; ++k)
                mixed[k] = a[k] + (b[k] - a[k]) * f;
            c = mixed;
        }
        out[0] = c[0] * c[3], out[1] = c[1] * c[3], out[2] = c[2] * c[3], out[3] = c[3];
        return;
    }

    // Pattern: a separable Catmull-Rom filter as wide as one device pixel's footprint in texels.
    const int pw = paint.patternWidth, ph = paint.patternHeight;
    // Must precede the conversions to int below, which are undefined for NaN and infinity.
    if (!std::isfinite(u) || !std::isfinite(v))
        return;
    // An axis without repetition is transparent outside the pattern; bit 1 tests u and bit 0 tests
    // v.
    if (((paint.repetition & 2) && (u < 0.0f || u >= float(pw))) ||
        ((paint.repetition & 1) && (v < 0.0f || v >= float(ph))))
        return;
    const Transform& m = inverse_;
    // How far v moves over one device pixel, in texels. The lower limit of 1 keeps the filter
    // interpolating when the pattern is enlarged; the cap of a quarter of the pattern keeps the
    // window of 4 * ky taps within one period, for patterns of at least 4 texels. Drawn at half
    // size, a 64-texel pattern gets 2, hence 8 taps.
    const float ky = std::max(std::min(0.25f * float(ph), std::fabs(m.b) + std::fabs(m.d)), 1.0f);
    const float kx = std::max(std::min(0.25f * float(pw), std::fabs(m.a) + std::fabs(m.c)), 1.0f);
    // Texel k has its centre at k + 0.5; after the shift whole numbers are texel centres.
    float uc = u - 0.5f, vc = v - 0.5f;
    // Far outside, every tap lands on the border (clamped) or on a whole number of periods (wrapped): move the
    // position near the pattern so the tap indices stay small.
    const auto bring = [clampTexels](float c, float k, int size) {
        if (clampTexels)
            return std::min(std::max(c, -2.0f * k - 2.0f), float(size) + 2.0f * k + 2.0f);
        if (std::fabs(c) > 4194304.0f)
            return c - std::floor(c / float(size)) * float(size);
        return c;
    };
    uc = bring(uc, kx, pw);
    vc = bring(vc, ky, ph);
    // One device pixel per texel at a texel centre: the filter is 1 there and 0 at the other taps, so the
    // texel itself is the answer (a drawImage at its own size, as the atlas draws its icons).
    if (kx == 1.0f && ky == 1.0f && uc == std::floor(uc) && vc == std::floor(vc)) {
        const auto index = [clampTexels](int k, int size) {
            if (clampTexels)
                return std::min(std::max(k, 0), size - 1);
            // The remainder takes the sign of k: for size 4, -1 gives -1 and is moved to 3.
            const int r = k % size;
            return r < 0 ? r + size : r;
        };
        const float* t =
            paint.colors.data() + (size_t(index(int(vc), ph)) * size_t(pw) + size_t(index(int(uc), pw))) * 4;
        std::copy(t, t + 4, out);
        return;
    }
    // The taps in the half-open range from vc - 2 ky to vc + 2 ky: vc = 3.25 with ky = 1 gives 2
    // to 5. The tap left out at exactly the upper end would have weight 0.
    const int i0 = int(std::ceil(vc - 2.0f * ky)), i1 = int(std::ceil(vc + 2.0f * ky)) - 1;
    const int j0 = int(std::ceil(uc - 2.0f * kx)), j1 = int(std::ceil(uc + 2.0f * kx)) - 1;
    const size_t columns = size_t(std::max(j1 - j0 + 1, 0));
    // Small windows (every footprint up to 16 texels) keep their weights on the stack.
    float localWeights[72];
    int32_t localColumns[72];
    float* wx = localWeights;
    int32_t* cx = localColumns;
    // Larger windows use the member vectors, whose capacity is kept between samples. The pointers
    // are taken after the resize, which may move the storage.
    if (columns > std::size(localWeights)) {
        filterWeights_.resize(columns);
        filterColumns_.resize(columns);
        wx = filterWeights_.data();
        cx = filterColumns_.data();
    }
    filterTaps(paint.colors.data(), pw, ph, clampTexels, uc, vc, kx, ky, i0, i1, j0, j1, wx, cx, out);
}

// Weighted mean of the texels in rows i0..i1 and columns j0..j1. `wx` and `cx` must have room for
// each column. `out` is left alone when the weights cancel, so the caller clears it beforehand.
void Canvas::filterTaps(const float* colors, int pw, int ph, bool clampTexels, float uc, float vc, float kx, float ky,
                        int i0, int i1, int j0, int j1, float* wx, int32_t* cx, float out[4]) {
    const auto wrap = [](int k, int size) {
        const int r = k % size;
        return r < 0 ? r + size : r;
    };
    // Column weights and texel columns once per sample, then row by row: sum = sum_i wy * sum_j wx * texel.
    const int columns = std::max(j1 - j0 + 1, 0);
    float columnWeights = 0.0f;
    for (int j = 0; j < columns; ++j) {
        const int jj = j0 + j;
        // Dividing by kx stretches the filter over the footprint, so shrinking averages more
        // texels instead of skipping some.
        const float w = catmullRom(std::fabs(float(jj) - uc) / kx);
        wx[j] = w;
        // An offset in floats, not texels, ready to add to the row pointer.
        cx[j] = 4 * (clampTexels ? std::min(std::max(jj, 0), pw - 1) : wrap(jj, pw));
        columnWeights += w;
    }
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    float weights = 0.0f;
    for (int i = i0; i <= i1; ++i) {
        const float wy = catmullRom(std::fabs(float(i) - vc) / ky);
        // At a whole vc with ky = 1 only one row has weight; the others are skipped without
        // reading texels.
        if (wy == 0.0f)
            continue;
        const int row = clampTexels ? std::min(std::max(i, 0), ph - 1) : wrap(i, ph);
        const float* texels = colors + size_t(row) * size_t(pw) * 4;
        float r0 = 0, r1 = 0, r2 = 0, r3 = 0;
        for (int j = 0; j < columns; ++j) {
            const float w = wx[j];
            const float* t = texels + cx[j];
            r0 += w * t[0], r1 += w * t[1], r2 += w * t[2], r3 += w * t[3];
        }
        s0 += wy * r0, s1 += wy * r1, s2 += wy * r2, s3 += wy * r3;
        // Adds up the weight of the tap products, because a stretched filter's samples need not
        // sum to 1. Dividing by the total keeps a uniform image uniform.
        weights += wy * columnWeights;
    }
    if (weights == 0.0f)
        return;
    out[0] = s0 / weights, out[1] = s1 / weights, out[2] = s2 / weights, out[3] = s3 / weights;
}

// Fills `out` with n premultiplied texels for the pixels from x0 on in row y, or returns false
// without touching it when the transform or paint does not qualify.
bool Canvas::sampleTranslatedPattern(Paint& paint, bool clampTexels, int y, int x0, int n, float* out) const {
    // A pattern moved by whole texels at scale 1 samples every pixel at a texel centre, where the filter gives
    // the texel itself: the span is a copy of texels (the icons of the atlas are drawn so).
    const Transform& m = inverse_;
    // The size limits on the offsets also keep the conversions to int64 below in range; a NaN
    // offset fails the comparison with its own floor.
    if (paint.type != PaintType::pattern || paint.colors.empty() || m.a != 1.0f || m.b != 0.0f || m.c != 0.0f ||
        m.d != 1.0f || m.e != std::floor(m.e) || m.f != std::floor(m.f) || std::fabs(m.e) > 4194304.0f ||
        std::fabs(m.f) > 4194304.0f)
        return false;
    const int pw = paint.patternWidth, ph = paint.patternHeight;
    const auto index = [clampTexels](int64_t k, int size) {
        if (clampTexels)
            return int(std::min<int64_t>(std::max<int64_t>(k, 0), size - 1));
        const int64_t r = k % size;
        return int(r < 0 ? r + size : r);
    };
    // The inverse's translation leads from pixel to texel: after translate(10, 0) m.e is -10, and
    // pixel 12 reads texel 2.
    const int64_t ty = int64_t(y) + int64_t(m.f);
    const bool rowOutside = (paint.repetition & 1) && (ty < 0 || ty >= ph);
    // `index` brings even an outside row into range, so this pointer is valid although
    // `rowOutside` keeps it from being read.
    const float* row = paint.colors.data() + size_t(index(ty, ph)) * size_t(pw) * 4;
    for (int x = 0; x < n; ++x, out += 4) {
        const int64_t tx = int64_t(x0 + x) + int64_t(m.e);
        if (rowOutside || ((paint.repetition & 2) && (tx < 0 || tx >= pw))) {
            out[0] = out[1] = out[2] = out[3] = 0.0f;
            continue;
        }
        std::copy(row + size_t(index(tx, pw)) * 4, row + size_t(index(tx, pw)) * 4 + 4, out);
    }
    return true;
}

// Fills the target rectangle with the image as a temporary pattern. It uses its own paint, so the
// fill and stroke paints survive. Negative sizes extend the rectangle to the left or upwards but
// do not mirror the image: x = 50 with dw = -20 covers 30 to 50.
void Canvas::drawImage(const uint8_t* rgba, int width, int height, int stride, float x, float y, float dw, float dh) {
    if (!rgba || width <= 0 || height <= 0 || dw == 0.0f || dh == 0.0f)
        return;
    // `repeat` turns off the transparent-outside test in `samplePaint`; with clamped texels,
    // samples slightly past the border take the edge texel.
    setImagePaint(imagePaint_, rgba, width, height, stride, Repetition::repeat);
    setRectanglePolyline(x, y, dw, dh);
    const Transform forward = forward_, inverse = inverse_;
    // From here on user space is the image's texel grid, so the sampler's inverse matrix gives
    // texel positions. The outline is set before this, in the caller's units.
    setForward(multiply(forward_, {std::fabs(dw) / float(width), 0, 0, std::fabs(dh) / float(height),
                                   x + std::min(dw, 0.0f), y + std::min(dh, 0.0f)}));
    renderPolygons(imagePaint_, true);
    // Puts back both saved matrices, so the inverse need not be computed again.
    forward_ = forward;
    inverse_ = inverse;
}

// Converts stored pixels to straight 8-bit sRGB. Coordinates are widened to 64 bits so that
// positions near the int limits cannot overflow.
void Canvas::getImageData(uint8_t* rgba, int width, int height, int stride, int x, int y) const {
    if (!rgba || width <= 0)
        return;
    for (int i = 0; i < height; ++i) {
        uint8_t* out = rgba + std::ptrdiff_t(i) * stride;
        const int64_t cy = int64_t(y) + i;
        for (int j = 0; j < width; ++j, out += 4) {
            const int64_t cx = int64_t(x) + j;
            if (cx < 0 || cy < 0 || cx >= width_ || cy >= height_) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            const float* p = pixels_.get() + (size_t(cy) * size_t(width_) + size_t(cx)) * 4;
            const float a = p[3];
            float c[3] = {0, 0, 0};
            // Undoes the premultiplication; an almost transparent pixel keeps black.
            if (a >= kCoverageEpsilon)
                for (int k = 0; k < 3; ++k)
                    c[k] = p[k] / a;
            // Thresholds run from 1/32 to 31/32, so 0 stays 0 and 255 cannot reach 256. A level of
            // 100.4 becomes 100 with 1/32 and 101 with 25/32, which spreads the rounding over
            // neighbouring pixels. The pattern is fixed to canvas coordinates, not to the
            // rectangle being read.
            const float d = kDither[cy & 3][cx & 3];
            for (int k = 0; k < 3; ++k)
                out[k] = uint8_t(int(d + Srgb::fromLinear(unit(c[k])) * 255.0f));
            out[3] = uint8_t(int(d + (a >= kCoverageEpsilon ? unit(a) : 0.0f) * 255.0f));
        }
    }
}

// Overwrites pixels directly: the clip, global alpha, shadow and composite operation play no part.
void Canvas::putImageData(const uint8_t* rgba, int width, int height, int stride, int x, int y) {
    if (!rgba || width <= 0)
        return;
    const float* lin = Srgb::byteToLinear();
    for (int i = 0; i < height; ++i) {
        const uint8_t* in = rgba + std::ptrdiff_t(i) * stride;
        const int64_t cy = int64_t(y) + i;
        if (cy < 0 || cy >= height_)
            continue;
        // `in` advances in the loop header, so skipped pixels left of the canvas still consume
        // their source bytes.
        for (int j = 0; j < width; ++j, in += 4) {
            const int64_t cx = int64_t(x) + j;
            if (cx < 0 || cx >= width_)
                continue;
            float* p = pixels_.get() + (size_t(cy) * size_t(width_) + size_t(cx)) * 4;
            const float a = float(in[3]) / 255.0f;
            // Premultiplying discards the colour of fully transparent pixels; they read back as
            // zeros.
            p[0] = lin[in[0]] * a;
            p[1] = lin[in[1]] * a;
            p[2] = lin[in[2]] * a;
            p[3] = a;
        }
    }
}

} // namespace Tulm::Carto
