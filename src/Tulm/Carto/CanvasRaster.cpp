// Exact-area coverage runs, the clip mask, compositing, shadows and the drawing entry points.
#include "Tulm/Carto/Canvas.h"

#include "Tulm/Core/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tulm::Carto {

namespace {

// Coverage below half of one 8-bit step (1/8160) leaves a pixel alone.
constexpr float kCoverageEpsilon = 0.00012254903f;
// Run positions are 16-bit, and an edge on the right border emits a run one column further.
constexpr int kMaxRunPosition = 65534;

// A run says that coverage changes by delta from column x of row y onwards. With the row in the
// high half, plain integer order is row first, then column: y = 2, x = 5 gives 131077.
uint32_t runKey(const Canvas::Run& r) {
    return (uint32_t(r.y) << 16) | r.x;
}

bool runBefore(const Canvas::Run& a, const Canvas::Run& b) {
    const uint32_t ka = runKey(a), kb = runKey(b);
    // The delta breaks ties between runs at one position, by size and without regard to sign.
    return ka < kb || (ka == kb && std::fabs(a.delta) < std::fabs(b.delta));
}

// Walks two run lists in run order and hands over every span between consecutive events with the row's running
// sums of both lists: span(y, x0, x1, shape, mask) covers [x0, x1). At a row change only the pixel of the last
// event is handed over, then the sums start again at 0.
template <typename Span>
void walkRuns(const std::vector<Canvas::Run>& shape, const std::vector<Canvas::Run>& mask, Span&& span) {
    size_t i = 0, k = 0;
    const size_t ns = shape.size(), nm = mask.size();
    bool started = false;
    int px = 0, py = 0;
    float s = 0.0f, m = 0.0f;
    while (i < ns || k < nm) {
        // Both lists must already be in run order. On a complete tie the mask's run goes first.
        const bool fromShape = k >= nm || (i < ns && runBefore(shape[i], mask[k]));
        const Canvas::Run& e = fromShape ? shape[i++] : mask[k++];
        // The span is handed over before this event's delta is added, so it carries the sums valid
        // up to e.x. Runs at 2, 3 and 6 with deltas 0.5, 0.5 and -1 give [2, 3) at 0.5 and [3, 6)
        // at 1.
        if (started) {
            if (e.y == py) {
                if (e.x > px)
                    span(py, px, int(e.x), s, m);
            } else {
                span(py, px, px + 1, s, m);
                s = m = 0.0f;
            }
        }
        (fromShape ? s : m) += e.delta;
        px = e.x;
        py = e.y;
        started = true;
    }
}

float sourceFactor(int code, float da) {
    // An operation is two 2-bit codes, the source factor in the low bits and the destination
    // factor above them. Code 14, for example, is 2 + 4 * 3: the whole source plus the destination
    // times 1 - as.
    switch (code & 3) {
    case 0:
        return 0.0f;
    case 1:
        return da;
    case 2:
        return 1.0f;
    default:
        return 1.0f - da;
    }
}

float destinationFactor(int code, float as) {
    switch (code & 3) {
    case 0:
        return 0.0f;
    case 1:
        return as;
    case 2:
        return 1.0f;
    default:
        return 1.0f - as;
    }
}

// One pixel: source colour already scaled by the shape's alpha (premultiplied), `as` its alpha, m the clip.
inline void compositePixel(float* d, const float* source, float as, int op, float m) {
    const float fa = sourceFactor(op, d[3]);
    const float fb = destinationFactor(op >> 2, as);
    float r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = source[c] * fa + d[c] * fb;
    // Only alpha is capped. Operations that add source and destination can push it past 1.
    r[3] = std::min(r[3], 1.0f);
    // The clip mixes the old pixel with the finished result instead of scaling the source, so an
    // operation that erases also does so only in part on a soft clip edge.
    for (int c = 0; c < 4; ++c)
        d[c] = d[c] * (1.0f - m) + r[c] * m;
}

// One span of pixels composited with the factors of one operation (S: source code, D: destination code), so the
// choice of factors is made once per span. Sources are premultiplied and scaled by alpha here; `step` is 0 for a
// solid colour, 4 for one colour per pixel.
template <int S, int D> void blendSpan(float* d, int n, const float* colors, size_t step, float alpha, float m) {
    // One pixel is one 4-float vector (GCC and Clang vector extensions; any target).
    typedef float Vec __attribute__((vector_size(16)));
    // Adding a scalar to a zero vector spreads it over all four lanes.
    const Vec keep = Vec{} + (1.0f - m), mix = Vec{} + m;
    const Vec alphaMask = {0.0f, 0.0f, 0.0f, 1.0f}, colorMask = {1.0f, 1.0f, 1.0f, 0.0f};
    for (int x = 0; x < n; ++x, d += 4, colors += step) {
        Vec source, dest;
        // Copying through memcpy puts no alignment demand on the float buffers.
        std::memcpy(&source, colors, sizeof source);
        std::memcpy(&dest, d, sizeof dest);
        source *= alpha;
        const float as = source[3], da = dest[3];
        const float fa = S == 0 ? 0.0f : S == 1 ? da : S == 2 ? 1.0f : 1.0f - da;
        const float fb = D == 0 ? 0.0f : D == 1 ? as : D == 2 ? 1.0f : 1.0f - as;
        Vec r = source * fa + dest * fb;
        const float ra = std::min(r[3], 1.0f);
        // Puts the capped alpha back into the last lane and leaves the three colour lanes as they
        // are.
        r = r * colorMask + alphaMask * ra;
        dest = dest * keep + r * mix;
        std::memcpy(d, &dest, sizeof dest);
    }
}

using BlendSpan = void (*)(float*, int, const float*, size_t, float, float);
// Indexed by the operation code, so the order matters: S runs fastest, and the entry for S and D
// is at S + 4 * D.
constexpr BlendSpan kBlendSpans[16] = {
    blendSpan<0, 0>, blendSpan<1, 0>, blendSpan<2, 0>, blendSpan<3, 0>, blendSpan<0, 1>, blendSpan<1, 1>,
    blendSpan<2, 1>, blendSpan<3, 1>, blendSpan<0, 2>, blendSpan<1, 2>, blendSpan<2, 2>, blendSpan<3, 2>,
    blendSpan<0, 3>, blendSpan<1, 3>, blendSpan<2, 3>, blendSpan<3, 3>,
};

// Sutherland-Hodgman against one border: keeps the side where dist(p) >= 0. Double precision, so that huge
// coordinates cannot overflow into infinities or NaN on the way.
template <typename Distance> void clipPolygon(const std::vector<double>& in, std::vector<double>& out, Distance dist) {
    // The output is emptied before the input is read, so the two must be different vectors.
    out.clear();
    const size_t n = in.size() / 2;
    if (n == 0)
        return;
    // Starting from the last point brings in the closing edge.
    double px = in[2 * n - 2], py = in[2 * n - 1];
    double dp = dist(px, py);
    for (size_t i = 0; i < n; ++i) {
        const double qx = in[2 * i], qy = in[2 * i + 1];
        const double dq = dist(qx, qy);
        // Strictly negative means the ends lie on opposite sides. A point exactly on the border
        // makes no crossing; it is kept as a point further down.
        if (dp * dq < 0.0) {
            // Measured from the end inside, so a far end does not swamp the crossing in rounding.
            if (dp >= 0.0) {
                const double t = dp / (dp - dq);
                out.push_back(px + (qx - px) * t);
                out.push_back(py + (qy - py) * t);
            } else {
                // Going from -2 to 6 with the distance x, t is 6 / 8 = 0.75 and the crossing is 6
                // - 8 * 0.75 = 0.
                const double t = dq / (dq - dp);
                out.push_back(qx + (px - qx) * t);
                out.push_back(qy + (py - qy) * t);
            }
        }
        if (dq >= 0.0) {
            out.push_back(qx);
            out.push_back(qy);
        }
        px = qx, py = qy, dp = dq;
    }
}

} // namespace

void Canvas::rasterizeLines(float extra, float ox, float oy) {
    runs_.clear();
    // extra widens the area beyond the canvas and ox, oy shift the shape into it; renderShadow
    // uses this to keep what lies just outside, since its blur reaches in.
    const double W = double(width_) + extra, H = double(height_) + extra;
    size_t base = 0;
    for (const SubpathInfo& subpath : polylineSubpaths_) {
        const Point* p = polylines_.data() + base;
        base += subpath.count;
        if (subpath.count < 2)
            continue;
        clipA_.clear();
        for (uint64_t i = 0; i < subpath.count; ++i) {
            const double x = double(p[i].x) + ox, y = double(p[i].y) + oy;
            // A point at infinity or NaN has no place on a border; the polygon goes on without it.
            if (std::isfinite(x) && std::isfinite(y)) {
                clipA_.push_back(x);
                clipA_.push_back(y);
            }
        }
        bool inside = true;
        for (size_t i = 0; i < clipA_.size() && inside; i += 2)
            inside = clipA_[i] >= 0.0 && clipA_[i] <= W && clipA_[i + 1] >= 0.0 && clipA_[i + 1] <= H;
        // Wholly inside, clipping would hand back the same polygon.
        if (!inside) {
            // The four passes swap the two buffers, so after an even number of them the result is
            // back in clipA_. Parts beyond a border are replaced by edges along it, which keeps
            // the coverage inside right.
            clipPolygon(clipA_, clipB_, [](double x, double) { return x; });
            clipPolygon(clipB_, clipA_, [](double, double y) { return y; });
            clipPolygon(clipA_, clipB_, [W](double x, double) { return W - x; });
            clipPolygon(clipB_, clipA_, [H](double, double y) { return H - y; });
        }
        const size_t n = clipA_.size() / 2;
        if (n < 2)
            continue;
        // A computed crossing can miss the border by rounding. Clamping matters because run
        // positions are stored unsigned, and a slightly negative one would wrap round.
        const auto clampX = [W](double v) { return float(std::min(std::max(v, 0.0), W)); };
        const auto clampY = [H](double v) { return float(std::min(std::max(v, 0.0), H)); };
        // Starting from the last point closes every polygon, whatever its closed flag says.
        float px = clampX(clipA_[2 * n - 2]), py = clampY(clipA_[2 * n - 1]);
        for (size_t i = 0; i < n; ++i) {
            const float qx = clampX(clipA_[2 * i]), qy = clampY(clipA_[2 * i + 1]);
            addRunsForEdge(px, py, qx, qy);
            px = qx, py = qy;
        }
    }
    sortRuns();
    size_t out = 0;
    for (size_t i = 0; i < runs_.size(); ++i) {
        // Sorting has put runs at one position side by side, and their deltas simply add up.
        if (out > 0 && runKey(runs_[out - 1]) == runKey(runs_[i]))
            runs_[out - 1].delta += runs_[i].delta;
        else
            runs_[out++] = runs_[i];
    }
    runs_.resize(out);
    // Runs with delta 0 change no sum and are dropped, except the first, which stays in any case.
    // The minimum keeps an empty list empty.
    size_t kept = std::min<size_t>(out, 1);
    for (size_t i = 1; i < out; ++i)
        if (runs_[i].delta != 0.0f)
            runs_[kept++] = runs_[i];
    runs_.resize(kept);
}

void Canvas::sortRuns() {
    // Rows by counting (stable), then each row by x; equal positions are merged afterwards in any order.
    if (runs_.empty())
        return;
    int rows = 0;
    for (const Run& r : runs_)
        rows = std::max<int>(rows, r.y + 1);
    // The counts go one slot further, so after summing up, row y occupies rowStarts_[y] up to
    // rowStarts_[y + 1]. Rows with 2, 0 and 3 runs give 0, 2, 2, 5.
    rowStarts_.assign(size_t(rows) + 1, 0);
    for (const Run& r : runs_)
        ++rowStarts_[size_t(r.y) + 1];
    for (int y = 0; y < rows; ++y)
        rowStarts_[size_t(y) + 1] += rowStarts_[size_t(y)];
    sortedRuns_.resize(runs_.size());
    // The write positions are a copy, because the row starts are needed again for the sort by x.
    rowFill_.assign(rowStarts_.begin(), rowStarts_.end() - 1);
    for (const Run& r : runs_)
        sortedRuns_[rowFill_[r.y]++] = r;
    const auto byX = [](const Run& a, const Run& b) { return a.x < b.x; };
    for (int y = 0; y < rows; ++y) {
        Run* first = sortedRuns_.data() + rowStarts_[size_t(y)];
        Run* last = sortedRuns_.data() + rowStarts_[size_t(y) + 1];
        // Short rows take the insertion sort below, longer ones std::sort.
        if (last - first > 24) {
            std::sort(first, last, byX);
            continue;
        }
        for (Run* i = first + 1; i < last; ++i) {
            const Run v = *i;
            Run* j = i;
            for (; j > first && v.x < (j - 1)->x; --j)
                *j = *(j - 1);
            *j = v;
        }
    }
    // Swapping instead of copying keeps both allocations for the next shape.
    std::swap(runs_, sortedRuns_);
}

void Canvas::addRunsForEdge(float x0, float y0, float x1, float y1) {
    // An edge this close to horizontal covers no height worth counting.
    if (std::fabs(y1 - y0) < 2e-5f)
        return;
    // The sign is taken from the edge's own direction, before the swap below. Opposite sides of a
    // shape thus get opposite signs, and the running sum returns to 0 behind it.
    const float s = y0 < y1 ? 1.0f : -1.0f;
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const float dx = x1 - x0, dy = y1 - y0;
    // After the swap x grows along the edge, and u tells whether y grows or falls with it.
    const float u = y0 < y1 ? 1.0f : -1.0f;
    const bool vertical = dx < 2e-5f;
    const auto emit = [this](int x, int y, float delta) {
        runs_.push_back({uint16_t(std::min(x, kMaxRunPosition + 1)), uint16_t(y), delta});
    };
    int i = int(std::floor(x0));
    int j = int(std::floor(y0));
    float xIn = x0, yIn = y0;
    for (;;) {
        // An edge that climbs from a whole y first makes a step of no height in the row below. Its
        // runs have delta 0, but they can name a row one past the bottom.
        const float boundary = u > 0.0f ? float(j + 1) : float(j);
        const bool last = u > 0.0f ? y1 <= boundary : y1 >= boundary;
        const float yOut = last ? y1 : boundary;
        float xOut = last ? x1 : (vertical ? xIn : x0 + (yOut - y0) * (dx / dy));
        // Rounding must not carry x backwards or past the end of the edge.
        xOut = std::min(std::max(xOut, xIn), x1);
        // carry is the part of the previous pixel's height that takes effect only one column
        // later.
        float carry = 0.0f;
        float xCell = xIn, yCell = yIn;
        if (!vertical) {
            while (float(i + 1) < xOut) {
                const float yr = y0 + (float(i + 1) - x0) * (dy / dx);
                const float h = std::clamp(u * (yr - yCell), 0.0f, 1.0f);
                const float a = ((xCell + float(i + 1)) * 0.5f - float(i)) * h;
                emit(i, j, s * (carry + h - a));
                carry = a;
                ++i;
                xCell = float(i);
                yCell = yr;
            }
        }
        const float h = std::clamp(u * (yOut - yCell), 0.0f, 1.0f);
        // a is the area left of the edge within the pixel. A vertical edge at x = 2.25 over a full
        // row gives a = 0.25, so pixel 2 gets 0.75 and pixel 3 the missing 0.25: everything to the
        // right is fully covered.
        const float a = ((xOut + xCell) * 0.5f - float(i)) * h;
        emit(i, j, s * (carry + h - a));
        emit(i + 1, j, s * a);
        if (last)
            break;
        j += int(u);
        xIn = xOut;
        yIn = yOut;
    }
}

void Canvas::compositeSpan(Paint& paint, bool clampTexels, int y, int x0, int x1, float shape, float mask) {
    // The absolute value makes the direction of an outline irrelevant, and the cap lets
    // overlapping parts count once.
    const float m = std::min(std::fabs(mask), 1.0f);
    // Runs may name row height_ itself, which has no pixels.
    if (m < kCoverageEpsilon || y >= height_)
        return;
    const int op = globalCompositeOperation & 15;
    const float c = std::min(std::fabs(shape), 1.0f);
    // Clear, copy, source-in and their kind rewrite the clip region outside the shape too.
    if (c < kCoverageEpsilon && ((op >> 2) & 3) > 1)
        return;
    // The runs can reach one column past the right border, so the span is cut to the pixels that
    // exist.
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_);
    if (x0 >= x1)
        return;
    const float alpha = c * globalAlpha_;
    const int n = x1 - x0;
    float* d = pixels_.get() + (size_t(y) * size_t(width_) + size_t(x0)) * 4;
    if (paint.type == PaintType::solid || paint.colors.empty()) {
        float color[4];
        samplePaint(paint, 0.0f, 0.0f, clampTexels, color);
        const float source[4] = {color[0] * alpha, color[1] * alpha, color[2] * alpha, color[3] * alpha};
        if (op == CompositeOperation::sourceOver && source[3] == 1.0f && m == 1.0f) {
            // Opaque over anything, fully inside: the formula leaves the source itself.
            for (int x = 0; x < n; ++x, d += 4)
                std::memcpy(d, source, sizeof source);
            return;
        }
        // This takes the unscaled colour, because blendSpan multiplies by alpha itself; passing
        // source would apply it twice.
        kBlendSpans[op](d, n, color, 0, alpha, m);
        return;
    }
    spanColors_.resize(size_t(n) * 4);
    // If the pattern shortcut declines, each pixel is sampled at its centre.
    if (!sampleTranslatedPattern(paint, clampTexels, y, x0, n, spanColors_.data()))
        for (int x = 0; x < n; ++x)
            samplePaint(paint, float(x0 + x) + 0.5f, float(y) + 0.5f, clampTexels, spanColors_.data() + size_t(x) * 4);
    kBlendSpans[op](d, n, spanColors_.data(), 4, alpha, m);
}

void Canvas::renderPolygons(Paint& paint, bool clampTexels) {
    if (determinant() == 0.0f || width_ == 0)
        return;
    // The shadow lies beneath the shape, so it comes first. It also fills runs_ with its own
    // shifted runs, so the shape has to be rasterized after it.
    renderShadow(paint, clampTexels);
    rasterizeLines(0.0f, 0.0f, 0.0f);
    walkRuns(runs_, clipMask_,
             [&](int y, int x0, int x1, float s, float m) { compositeSpan(paint, clampTexels, y, x0, x1, s, m); });
}

void Canvas::renderShadow(Paint& paint, bool clampTexels) {
    const float shadowAlpha = shadowColor_[3];
    // Without blur and offset the shadow would lie exactly under the shape.
    if (shadowAlpha == 0.0f || (shadowBlur_ == 0.0f && shadowOffsetX == 0.0f && shadowOffsetY == 0.0f))
        return;
    const float sigma2 = shadowBlur_ * shadowBlur_ * 0.25f;
    // The blur's sigma is half of shadowBlur_. This takes the largest whole l with l(l + 1) not
    // above sigma squared: a blur of 10 gives 25, and l = 4, since 20 fits and 30 does not.
    const float lf = std::floor(0.5f * std::sqrt(4.0f * sigma2 + 1.0f) - 0.5f);
    // The padded space must fit the 16-bit run positions; a wider blur leaves no visible shadow on a canvas
    // this size anyway.
    const float limit = float(kMaxRunPosition - std::max(width_, height_)) / 6.0f - 1.0f;
    // The negated comparison also stops a NaN blur, before the conversion to int.
    if (!(lf <= limit)) {
        Logger::warn("Canvas::renderShadow() -> blur too wide, shadow not drawn : {}", shadowBlur_);
        return;
    }
    const int l = int(lf);
    // Each of the three passes spreads by l + 1 pixels, so nothing travels further than 3(l + 1).
    const int pad = 3 * l + 3;
    rasterizeLines(float(2 * pad), shadowOffsetX + float(pad), shadowOffsetY + float(pad));
    if (runs_.empty())
        return;
    int minX = runs_[0].x, maxX = runs_[0].x, minY = runs_[0].y, maxY = runs_[0].y;
    for (const Run& r : runs_) {
        minX = std::min<int>(minX, r.x);
        maxX = std::max<int>(maxX, r.x);
        minY = std::min<int>(minY, r.y);
        maxY = std::max<int>(maxY, r.y);
    }
    const int x0 = std::max(minX - pad, 0), x1 = std::min(maxX + pad, width_ + 2 * pad);
    const int y0 = std::max(minY - pad, 0), y1 = std::min(maxY + pad, height_ + 2 * pad);
    const int bw = std::max(x1 + 1 - x0, 0), bh = std::max(y1 - y0, 0);
    if (bw == 0 || bh == 0)
        return;
    // The blur box may reach well past the canvas; beyond four canvases of floats it is refused.
    const size_t box = size_t(bw) * size_t(bh);
    if (box > std::max<size_t>(size_t(width_) * size_t(height_) * 4, size_t(1) << 22)) {
        Logger::warn("Canvas::renderShadow() -> shadow box too large, shadow not drawn : {}x{}", bw, bh);
        return;
    }
    // The extra space at the end holds a copy of one row or column during the blur.
    shadowScratch_.assign(box + size_t(std::max(bw, bh)), 0.0f);
    float* buffer = shadowScratch_.data();
    // Undoes the shift given to rasterizeLines, so the paint is sampled where the shape itself
    // lies.
    const float sx = float(pad) + shadowOffsetX, sy = float(pad) + shadowOffsetY;
    const bool solid = paint.type == PaintType::solid || paint.colors.empty();
    float color[4];
    if (solid)
        samplePaint(paint, 0.0f, 0.0f, clampTexels, color);
    const std::vector<Run> none;
    walkRuns(runs_, none, [&](int y, int xs, int xe, float s, float) {
        const float c = std::min(std::fabs(s), 1.0f);
        if (c < kCoverageEpsilon || y < y0 || y >= y1)
            return;
        xs = std::max(xs, x0);
        xe = std::min(xe, x1 + 1);
        for (int x = xs; x < xe; ++x) {
            if (!solid)
                samplePaint(paint, float(x) + 0.5f - sx, float(y) + 0.5f - sy, clampTexels, color);
            // Only the paint's alpha goes into the shadow; the colour comes from shadowColor_ at
            // the end.
            buffer[size_t(y - y0) * size_t(bw) + size_t(x - x0)] = c * color[3];
        }
    });

    // Three passes of an extended box filter per axis approximate a Gaussian of the blur's sigma.
    const float a =
        (lf * (lf + 1.0f) - sigma2) * (2.0f * lf + 1.0f) / (2.0f * sigma2 - 6.0f * (lf + 1.0f) * (lf + 1.0f));
    // a is the weight of the two pixels just outside the box, chosen so that three passes reach
    // the wanted variance exactly. A blur of 10 gives l = 4, a = 0.45 and W = 9.9. A blur of 0
    // gives a = 0 and W = 1, which leaves the line unchanged.
    const float W = 2.0f * (lf + a) + 1.0f;
    const float inner = 1.0f / W, outer = a / W, step = (1.0f - a) / W;
    float* work = buffer + box;
    const auto pass = [&](float* line, size_t stride, int n) {
        // The line is overwritten as it is filtered, so the sums read from a copy.
        for (int k = 0; k < n; ++k)
            work[k] = line[size_t(k) * stride];
        const auto at = [&](int k) { return k >= 0 && k < n ? work[k] : 0.0f; };
        float acc = outer * at(l + 1);
        for (int k = 0; k <= l; ++k)
            acc += inner * at(k);
        line[0] = acc;
        for (int x = 1; x < n; ++x) {
            // Moves the window by one pixel: on each side one pixel changes between inner and
            // outer weight while another leaves or enters. The cost per pixel therefore does not
            // depend on the blur.
            acc = acc - step * at(x - l - 1) - outer * at(x - l - 2) + step * at(x + l) + outer * at(x + l + 1);
            line[size_t(x) * stride] = acc;
        }
    };
    for (int y = 0; y < bh; ++y)
        for (int p = 0; p < 3; ++p)
            pass(buffer + size_t(y) * size_t(bw), 1, bw);
    for (int x = 0; x < bw; ++x)
        for (int p = 0; p < 3; ++p)
            pass(buffer + x, size_t(bw), bh);

    const int op = globalCompositeOperation;
    // Only the clip mask is walked, because the blurred shadow spreads beyond the shape's own
    // runs.
    walkRuns(none, clipMask_, [&](int y, int xs, int xe, float, float mask) {
        const float m = std::min(std::fabs(mask), 1.0f);
        const int by = y + pad;
        if (m < kCoverageEpsilon || y >= height_ || by < y0 || by >= y1)
            return;
        // Canvas column x is column x + pad of the padded space, so the buffer's range is shifted
        // back by pad before it is intersected with the canvas.
        xs = std::max({xs, 0, x0 - pad});
        xe = std::min({xe, width_, x1 - pad + 1});
        if (xs >= xe)
            return;
        float* d = pixels_.get() + (size_t(y) * size_t(width_) + size_t(xs)) * 4;
        const float* row = buffer + size_t(by - y0) * size_t(bw);
        for (int x = xs; x < xe; ++x, d += 4) {
            const float v = globalAlpha_ * row[x + pad - x0];
            const float source[4] = {shadowColor_[0] * v, shadowColor_[1] * v, shadowColor_[2] * v,
                                     shadowColor_[3] * v};
            compositePixel(d, source, v * shadowAlpha, op, m);
        }
    });
}

void Canvas::clip() {
    flattenPath(false);
    rasterizeLines(0.0f, 0.0f, 0.0f);
    // The new mask is built aside because the old one is read until the end.
    std::vector<Run> mask;
    mask.reserve(clipMask_.size() + runs_.size());
    size_t i = 0, k = 0;
    const size_t ns = runs_.size(), nm = clipMask_.size();
    int row = -1;
    float s = 0.0f, m = 0.0f, previous = 0.0f;
    while (i < ns || k < nm) {
        const bool fromShape = k >= nm || (i < ns && runBefore(runs_[i], clipMask_[k]));
        const Run& e = fromShape ? runs_[i++] : clipMask_[k++];
        if (e.y != row) {
            row = e.y;
            s = m = previous = 0.0f;
        }
        (fromShape ? s : m) += e.delta;
        // The new clip is the product of both coverages, so clipping can only shrink the region:
        // 0.5 on 0.5 leaves 0.25. An empty path leaves an empty mask, and nothing is drawn after
        // that.
        const float t = std::min(std::fabs(s), 1.0f) * std::min(std::fabs(m), 1.0f);
        if (t != previous) {
            // A shape run and a mask run can share a position. Merging them keeps one run per
            // position, as in the lists rasterizeLines makes.
            if (!mask.empty() && runKey(mask.back()) == runKey(e))
                mask.back().delta += t - previous;
            else
                mask.push_back({e.x, e.y, t - previous});
            previous = t;
        }
    }
    clipMask_ = std::move(mask);
}

void Canvas::fill() {
    flattenPath(false);
    renderPolygons(fillPaint_, false);
}

void Canvas::stroke() {
    flattenPath(true);
    // strokeLines works on the polylines just flattened, so it has to sit between flattening and
    // rendering.
    strokeLines();
    renderPolygons(strokePaint_, false);
}

void Canvas::setRectanglePolyline(float x, float y, float w, float h) {
    // The rectangle goes straight into the polylines, so the current path stays as it was. The
    // corners are transformed one by one, which allows for rotation and skew.
    polylines_.clear();
    polylineSubpaths_.clear();
    polylines_.push_back(apply(x, y));
    polylines_.push_back(apply(x + w, y));
    polylines_.push_back(apply(x + w, y + h));
    polylines_.push_back(apply(x, y + h));
    polylineSubpaths_.push_back({4, true});
}

void Canvas::fillRectangle(float x, float y, float width, float height) {
    if (width == 0.0f || height == 0.0f)
        return;
    setRectanglePolyline(x, y, width, height);
    renderPolygons(fillPaint_, false);
}

void Canvas::strokeRectangle(float x, float y, float width, float height) {
    if (width == 0.0f && height == 0.0f)
        return;
    polylines_.clear();
    polylineSubpaths_.clear();
    // With one side zero the rectangle shrinks to a single open line; with both zero nothing is
    // drawn.
    if (width == 0.0f || height == 0.0f) {
        polylines_.push_back(apply(x, y));
        polylines_.push_back(apply(x + width, y + height));
        polylineSubpaths_.push_back({2, false});
    } else {
        polylines_.push_back(apply(x, y));
        polylines_.push_back(apply(x + width, y));
        polylines_.push_back(apply(x + width, y + height));
        polylines_.push_back(apply(x, y + height));
        // The first corner is repeated and the subpath marked closed, the same form flattenPath
        // gives a path ended by closePath.
        polylines_.push_back(apply(x, y));
        polylineSubpaths_.push_back({5, true});
    }
    strokeLines();
    renderPolygons(strokePaint_, false);
}

void Canvas::clearRectangle(float x, float y, float width, float height) {
    // The fill runs with borrowed settings, and everything changed here is put back afterwards. A
    // shadow alpha of 0 makes renderShadow return at once. The clip mask still applies.
    const int32_t op = globalCompositeOperation;
    const float alpha = globalAlpha_, shadowAlpha = shadowColor_[3];
    const int32_t type = fillPaint_.type;
    globalCompositeOperation = CompositeOperation::destinationOut;
    globalAlpha_ = 1.0f;
    shadowColor_[3] = 0.0f;
    fillPaint_.type = PaintType::solid;
    fillRectangle(x, y, width, height);
    globalCompositeOperation = op;
    globalAlpha_ = alpha;
    shadowColor_[3] = shadowAlpha;
    fillPaint_.type = type;
}

} // namespace Tulm::Carto
