#pragma once

// Reading a distance field back as a shape, the way the text and icon materials do: bilinear samples on a grid four
// times as fine as the field, inside where the median of the colour channels is at least 0.5. Compared with a
// reference drawing on the same grid: the share of samples on the other side overall and near the outline's
// corners, and the samples on the wrong side far from any edge of the reference (a sign error, never an edge's
// blur).
#include "Tulm/DistanceField/Edge.h"
#include "Tulm/DistanceField/Shape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

struct ReconstructionScore {
    size_t samples = 0, wrong = 0;
    size_t cornerSamples = 0, cornerWrong = 0;
    size_t farWrong = 0;

    void add(const ReconstructionScore& o) {
        samples += o.samples;
        wrong += o.wrong;
        cornerSamples += o.cornerSamples;
        cornerWrong += o.cornerWrong;
        farWrong += o.farWrong;
    }
    double wrongShare() const { return samples ? double(wrong) / double(samples) : 0.0; }
    double cornerWrongShare() const { return cornerSamples ? double(cornerWrong) / double(cornerSamples) : 0.0; }
};

constexpr int RECONSTRUCTION_SCALE = 4;

// The median of the colour channels of an RGBA8 field, bilinear at texel coordinates (u, v) (texel centres at
// +0.5), the edge texels extended.
inline float sampleMedian(const std::vector<uint8_t>& field, uint32_t w, uint32_t h, double u, double v) {
    const double x = u - 0.5, y = v - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = float(x - x0), fy = float(y - y0);
    float c[3];
    for (int k = 0; k < 3; ++k) {
        const auto at = [&](int xi, int yi) {
            xi = std::clamp(xi, 0, int(w) - 1);
            yi = std::clamp(yi, 0, int(h) - 1);
            return float(field[(size_t(yi) * w + size_t(xi)) * 4 + size_t(k)]) / 255.0f;
        };
        c[k] = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
               (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
    }
    return std::max(std::min(c[0], c[1]), std::min(std::max(c[0], c[1]), c[2]));
}

// Where the outline turns sharply (by more than the edge colouring's 3.0 threshold), in field texels.
inline std::vector<Tulm::DistanceField::Vec2> sharpCorners(const Tulm::DistanceField::Shape& shape) {
    std::vector<Tulm::DistanceField::Vec2> out;
    const double threshold = std::sin(3.0);
    for (const auto& contour : shape.contours) {
        for (size_t i = 0; i < contour.edges.size(); ++i) {
            const auto& before = contour.edges[(i + contour.edges.size() - 1) % contour.edges.size()];
            auto a = before.direction(1.0), b = contour.edges[i].direction(0.0);
            const double la = std::hypot(a.x, a.y), lb = std::hypot(b.x, b.y);
            if (la == 0.0 || lb == 0.0) {
                continue;
            }
            const double d = (a.x * b.x + a.y * b.y) / la / lb, c = (a.x * b.y - a.y * b.x) / la / lb;
            if (d <= 0.0 || std::fabs(c) > threshold) {
                out.push_back(contour.edges[i].start());
            }
        }
    }
    return out;
}

// The field (w x h texels) against `reference(X, Y)` on the grid of (RECONSTRUCTION_SCALE w) x (... h) samples,
// sample (X, Y) at texel coordinates ((X + 0.5) / 4, (Y + 0.5) / 4). Near a corner: within one and a half texels
// of it; far from the edges: more than two texels from any sample where the reference changes.
inline ReconstructionScore scoreReconstruction(const std::vector<uint8_t>& field, uint32_t w, uint32_t h,
                                               const std::function<bool(int, int)>& reference,
                                               const std::vector<Tulm::DistanceField::Vec2>& corners) {
    const int s = RECONSTRUCTION_SCALE;
    const int W = int(w) * s, H = int(h) * s;
    std::vector<uint8_t> ref(size_t(W) * size_t(H));
    for (int Y = 0; Y < H; ++Y) {
        for (int X = 0; X < W; ++X) {
            ref[size_t(Y) * size_t(W) + size_t(X)] = reference(X, Y) ? 1 : 0;
        }
    }
    // Chessboard distance to the nearest sample beside a change of the reference, in two passes.
    const int farAway = 2 * s;
    std::vector<int> distance(ref.size(), 1 << 20);
    for (int Y = 0; Y < H; ++Y) {
        for (int X = 0; X < W; ++X) {
            const uint8_t v = ref[size_t(Y) * size_t(W) + size_t(X)];
            const bool border = (X + 1 < W && ref[size_t(Y) * size_t(W) + size_t(X + 1)] != v) ||
                                (Y + 1 < H && ref[size_t(Y + 1) * size_t(W) + size_t(X)] != v) ||
                                (X > 0 && ref[size_t(Y) * size_t(W) + size_t(X - 1)] != v) ||
                                (Y > 0 && ref[size_t(Y - 1) * size_t(W) + size_t(X)] != v);
            if (border) {
                distance[size_t(Y) * size_t(W) + size_t(X)] = 0;
            }
        }
    }
    const auto relax = [&](int X, int Y, int dx, int dy) {
        const int nx = X + dx, ny = Y + dy;
        if (nx >= 0 && ny >= 0 && nx < W && ny < H) {
            int& d = distance[size_t(Y) * size_t(W) + size_t(X)];
            d = std::min(d, distance[size_t(ny) * size_t(W) + size_t(nx)] + 1);
        }
    };
    for (int Y = 0; Y < H; ++Y) {
        for (int X = 0; X < W; ++X) {
            relax(X, Y, -1, 0), relax(X, Y, 0, -1), relax(X, Y, -1, -1), relax(X, Y, 1, -1);
        }
    }
    for (int Y = H - 1; Y >= 0; --Y) {
        for (int X = W - 1; X >= 0; --X) {
            relax(X, Y, 1, 0), relax(X, Y, 0, 1), relax(X, Y, 1, 1), relax(X, Y, -1, 1);
        }
    }
    std::vector<uint8_t> nearCorner(ref.size(), 0);
    for (const auto& c : corners) {
        const int x0 = std::max(0, int(std::floor((c.x - 1.5) * s))), x1 = std::min(W - 1, int((c.x + 1.5) * s));
        const int y0 = std::max(0, int(std::floor((c.y - 1.5) * s))), y1 = std::min(H - 1, int((c.y + 1.5) * s));
        for (int Y = y0; Y <= y1; ++Y) {
            for (int X = x0; X <= x1; ++X) {
                if (std::hypot(c.x - (X + 0.5) / s, c.y - (Y + 0.5) / s) <= 1.5) {
                    nearCorner[size_t(Y) * size_t(W) + size_t(X)] = 1;
                }
            }
        }
    }
    ReconstructionScore score;
    for (int Y = 0; Y < H; ++Y) {
        for (int X = 0; X < W; ++X) {
            const double u = (X + 0.5) / s, v = (Y + 0.5) / s;
            const bool ours = sampleMedian(field, w, h, u, v) >= 0.5f;
            const bool theirs = ref[size_t(Y) * size_t(W) + size_t(X)] != 0;
            const bool wrong = ours != theirs;
            ++score.samples;
            score.wrong += wrong;
            if (nearCorner[size_t(Y) * size_t(W) + size_t(X)]) {
                ++score.cornerSamples;
                score.cornerWrong += wrong;
            }
            if (wrong && distance[size_t(Y) * size_t(W) + size_t(X)] > farAway) {
                ++score.farWrong;
            }
        }
    }
    return score;
}
