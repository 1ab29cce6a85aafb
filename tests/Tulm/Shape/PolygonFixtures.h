#pragma once

// Polygons for the triangulation tests: real country outlines (Natural Earth, as shipped in Debian's
// python3-geopandas, read with shapelib) and generated building footprints, plus a bridge to python3-mapbox-earcut
// that triangulates the same rings.

#include <shapefil.h>
#include "TestPaths.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace PolygonFixtures {

using Point = std::array<double, 2>;
using Ring = std::vector<Point>;

// The first ring is the outer boundary, the others holes. Rings may store a closing point.
struct Polygon {
    std::vector<Ring> rings;
    int object = 0; // the shape (country) it belongs to, for polygons read from a shapefile
};

inline double signedArea(const Ring& r) {
    double a = 0;
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
        a += (r[j][0] - r[i][0]) * (r[i][1] + r[j][1]);
    return a;
}

// Every polygon of a shapefile: a clockwise ring (the shapefile's outer ring) starts a polygon, the
// counter-clockwise rings after it are its holes. Empty when the file cannot be read.
inline std::vector<Polygon> readShapefile(const std::string& path) {
    std::vector<Polygon> out;
    SHPHandle shp = SHPOpen(path.c_str(), "rb");
    if (!shp)
        return out;
    int entities = 0, type = 0;
    SHPGetInfo(shp, &entities, &type, nullptr, nullptr);
    for (int e = 0; e < entities; ++e) {
        SHPObject* o = SHPReadObject(shp, e);
        if (!o)
            continue;
        for (int p = 0; p < o->nParts; ++p) {
            const int begin = o->panPartStart[p];
            const int end = p + 1 < o->nParts ? o->panPartStart[p + 1] : o->nVertices;
            Ring ring;
            for (int k = begin; k < end; ++k)
                ring.push_back({o->padfX[k], o->padfY[k]});
            if (ring.size() < 3)
                continue;
            // In the shoelace form used here a clockwise ring has a negative sum.
            if (signedArea(ring) < 0 || out.empty())
                out.push_back({{}, e});
            out.back().rings.push_back(std::move(ring));
        }
        SHPDestroyObject(o);
    }
    SHPClose(shp);
    return out;
}

inline std::vector<Polygon> naturalEarth() {
    return readShapefile(std::string(VELMORA_TEST_DATA) + "/shape/naturalearth_lowres.shp");
}

// Building footprints: rectangles with notches and bumps along their sides, some with courtyards, some with
// points on straight edges, doubled points, stored closing points or round towers of many points; rotated, moved to
// projected-coordinate magnitudes and rounded to millimetres like surveyed data. Deterministic for a seed.
inline std::vector<Polygon> footprints(int count, uint32_t seed) {
    std::mt19937 random(seed);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    auto chance = [&](double p) { return uniform(0, 1) < p; };
    std::vector<Polygon> out;
    out.reserve(size_t(count));
    for (int n = 0; n < count; ++n) {
        const double w = uniform(8, 60), h = uniform(8, 60);
        // Corners in counter-clockwise order; each side gets notches (inward) or bumps (outward) in its middle.
        const Point corner[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        Ring outer;
        for (int side = 0; side < 4; ++side) {
            const Point a = corner[side], b = corner[(side + 1) % 4];
            outer.push_back(a);
            const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
            const double depthLimit = 0.09 * (side % 2 == 0 ? h : w);
            const Point dir = {(b[0] - a[0]) / len, (b[1] - a[1]) / len};
            const Point inward = {-dir[1], dir[0]};
            const int notches = std::uniform_int_distribution<int>(0, 2)(random);
            double t = 0.1;
            for (int k = 0; k < notches; ++k) {
                const double t0 = uniform(t, t + (0.9 - t) / 2);
                const double t1 = uniform(t0 + 0.02, t0 + (0.9 - t0) / 2);
                const double d = (chance(0.5) ? 1 : -1) * uniform(0.2, 1.0) * depthLimit;
                const Point p0 = {a[0] + dir[0] * t0 * len, a[1] + dir[1] * t0 * len};
                const Point p1 = {a[0] + dir[0] * t1 * len, a[1] + dir[1] * t1 * len};
                outer.push_back(p0);
                outer.push_back({p0[0] + inward[0] * d, p0[1] + inward[1] * d});
                outer.push_back({p1[0] + inward[0] * d, p1[1] + inward[1] * d});
                outer.push_back(p1);
                t = t1 + 0.01;
            }
            if (chance(0.15)) // a point on the straight run to the next corner
                outer.push_back({(outer.back()[0] + b[0]) / 2, (outer.back()[1] + b[1]) / 2});
        }
        Polygon poly;
        poly.rings.push_back(outer);
        if (chance(0.2)) { // a round tower around the first corner: many points, so earcut hashes
            Ring& r = poly.rings[0];
            const int steps = std::uniform_int_distribution<int>(60, 160)(random);
            const double radius = 0.08 * std::min(w, h);
            r.front() = {radius, 0};
            r.push_back({0, radius});
            for (int k = 1; k < steps; ++k) {
                const double angle = M_PI / 2 + 1.5 * M_PI * k / steps;
                r.push_back({radius * std::cos(angle), radius * std::sin(angle)});
            }
        }
        if (chance(0.3)) { // courtyards, clockwise
            const int yards = std::uniform_int_distribution<int>(1, 2)(random);
            for (int k = 0; k < yards; ++k) {
                const double x0 = w * (0.3 + 0.3 * k), x1 = x0 + w * uniform(0.05, 0.2);
                const double y0 = h * uniform(0.3, 0.45), y1 = h * uniform(0.55, 0.7);
                poly.rings.push_back({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
            }
        }
        const double angle = chance(0.3) ? 0.0 : uniform(0, 2 * M_PI);
        const double ox = chance(0.5) ? uniform(290000, 310000) : 0.0;
        const double oy = ox != 0.0 ? uniform(3990000, 4010000) : 0.0;
        const bool round = chance(0.7);
        for (Ring& r : poly.rings) {
            for (Point& p : r) {
                const double x = p[0] * std::cos(angle) - p[1] * std::sin(angle) + ox;
                const double y = p[0] * std::sin(angle) + p[1] * std::cos(angle) + oy;
                p = round ? Point{std::round(x * 1000) / 1000, std::round(y * 1000) / 1000} : Point{x, y};
            }
            if (chance(0.05) && r.size() > 4) // a doubled point
                r.insert(r.begin() + 2, r[2]);
            if (chance(0.3))
                r.push_back(r.front());
        }
        out.push_back(std::move(poly));
    }
    return out;
}

// A ring as the triangulation hands it to earcut: in the given precision, without a last point that lies within
// 1e-4 of the first (squared distance below 1e-8).
inline Ring openRing(const Ring& r, bool asFloat = false) {
    Ring o = r;
    if (asFloat) {
        for (Point& p : o)
            p = {double(float(p[0])), double(float(p[1]))};
    }
    if (o.size() >= 2) {
        const double dx = o.back()[0] - o.front()[0], dy = o.back()[1] - o.front()[1];
        const bool close = asFloat ? float(dx) * float(dx) + float(dy) * float(dy) < 1e-8f : dx * dx + dy * dy < 1e-8;
        if (close)
            o.pop_back();
    }
    return o;
}

// Triangulates every polygon with python3-mapbox-earcut (float points when `asFloat`). Each result is numbered over
// the open rings in order. Empty when /usr/bin/python3 or the module is missing, or the run fails.
inline std::vector<std::vector<uint32_t>> mapboxEarcut(const std::vector<Polygon>& polygons, bool asFloat) {
    std::vector<std::vector<uint32_t>> results;
    if (access("/usr/bin/python3", X_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'import mapbox_earcut' >/dev/null 2>&1") != 0)
        return results;
    char dir[] = "/tmp/velmora-earcut-XXXXXX";
    if (!mkdtemp(dir))
        return results;
    const std::string input = std::string(dir) + "/polygons.txt", output = std::string(dir) + "/indices.txt";
    {
        std::ofstream f(input);
        f << polygons.size() << '\n';
        char buf[64];
        for (const Polygon& p : polygons) {
            f << (asFloat ? 'f' : 'd') << ' ' << p.rings.size();
            for (const Ring& r : p.rings)
                f << ' ' << openRing(r, asFloat).size();
            f << '\n';
            for (const Ring& r : p.rings) {
                for (const Point& pt : openRing(r, asFloat)) {
                    for (double v : pt) {
                        std::snprintf(buf, sizeof buf, "%a ", v);
                        f << buf;
                    }
                }
            }
            f << '\n';
        }
    }
    const std::string command =
        "/usr/bin/python3 " + std::string(VELMORA_TEST_DATA) + "/shape/earcut_oracle.py " + input + " " + output;
    if (std::system(command.c_str()) == 0) {
        std::ifstream f(output);
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream s(line);
            std::vector<uint32_t> indices;
            uint32_t i;
            while (s >> i)
                indices.push_back(i);
            results.push_back(std::move(indices));
        }
        if (results.size() != polygons.size())
            results.clear();
    }
    std::remove(input.c_str());
    std::remove(output.c_str());
    rmdir(dir);
    return results;
}

} // namespace PolygonFixtures
