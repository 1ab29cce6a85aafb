#include "Tulm/Carto/detail/SvgOutline.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

using Tulm::Carto::detail::SvgOutline;

namespace {

// The outline's points as "x,y" with a tag letter (o on the curve, q conic, c cubic), contours split by "|".
std::string describe(const SvgOutline& o) {
    std::string out;
    size_t contour = 0;
    for (size_t i = 0; i < o.points.size(); ++i) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s%g,%g%c", i ? " " : "", o.points[i].x, o.points[i].y,
                      o.tags[i] == SvgOutline::ON ? 'o' : o.tags[i] == SvgOutline::CONIC ? 'q' : 'c');
        out += buffer;
        if (contour < o.contourEnds.size() && o.contourEnds[contour] == i) {
            ++contour;
            if (i + 1 < o.points.size()) {
                out += " |";
            }
        }
    }
    return out;
}

} // namespace

TEST(SvgOutline, PathDataForms) {
    struct Case {
        const char* d;
        const char* outline; // empty: nothing drawable
    };
    const Case cases[] = {
        // Implicit lines after a move; the closing point that repeats the first goes.
        {"M0 0 10 0 10 10 0 10 0 0z", "0,0o 10,0o 10,10o 0,10o"},
        {"m1 1 l4 0 0 4 -4 0z", "1,1o 5,1o 5,5o 1,5o"},
        {"M0 0H8V8H0Z", "0,0o 8,0o 8,8o 0,8o"},
        {"M0 0h8v8h-8z", "0,0o 8,0o 8,8o 0,8o"},
        // Separators of every kind, signs and exponents, numbers run together.
        {"M0,0L1e1,0,10-10-5.5.5z", "0,0o 10,0o 10,-10o -5.5,0.5o"},
        // Smooth cubics reflect the previous control point, and only after a cubic.
        {"M0 0C0 5 5 5 5 0S10 -5 10 0z", "0,0o 0,5c 5,5c 5,0o 5,-5c 10,-5c 10,0o"},
        {"M0 0L5 0S10 5 10 0z", "0,0o 5,0o 5,0c 10,5c 10,0o"},
        // Quadratics, and the smooth form after them.
        {"M0 0Q5 5 10 0T20 0z", "0,0o 5,5q 10,0o 15,-5q 20,0o"},
        // Two subpaths; a command after Z starts where the last one began; lone moves draw nothing.
        {"M0 0h4v4zM10 10h4v4z", "0,0o 4,0o 4,4o | 10,10o 14,10o 14,14o"},
        {"M0 0h4v4zh2v2z", "0,0o 4,0o 4,4o | 0,0o 2,0o 2,2o"},
        {"M0 0h4v4z m 0 0", "0,0o 4,0o 4,4o"},
        // Reading stops at the first error; what came before stays.
        {"M0 0h4v4h-4zM1 1h2x9", "0,0o 4,0o 4,4o 0,4o"},
        {"M0 0h4v4h-4zM1 1h2v2h-2zq", "0,0o 4,0o 4,4o 0,4o | 1,1o 3,1o 3,3o 1,3o"},
        {"L5 5", ""},
        {"M0 0 L", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        SvgOutline o;
        const bool any = o.parsePathData(c.d);
        EXPECT_EQ(any, *c.outline != 0);
        EXPECT_EQ(describe(o), c.outline);
    }
}

TEST(SvgOutline, ArcsBecomeQuarterCubicsThroughTheirEndPoints) {
    struct Case {
        const char* d;
        size_t cubics;
        double midX, midY; // a point the arc passes through
    };
    const Case cases[] = {
        // Half a circle of radius 5 about (5, 0), sweeping through (5, 5) or (5, -5).
        {"M0 0A5 5 0 0 0 10 0z", 2, 5, 5},
        {"M0 0A5 5 0 0 1 10 0z", 2, 5, -5},
        // Radii too small grow to fit; flags without separators.
        {"M0 0a1 1 0 0010 0z", 2, 5, 5},
        // The large arc (three quarters) of the circle of radius 10 about (0, 10), the long way round.
        {"M0 0A10 10 0 1 0 10 10z", 3, -10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        SvgOutline o;
        ASSERT_TRUE(o.parsePathData(c.d));
        size_t cubics = 0;
        bool passes = false;
        for (size_t i = 0; i < o.points.size(); ++i) {
            cubics += o.tags[i] == SvgOutline::CUBIC;
            if (o.tags[i] == SvgOutline::ON && std::hypot(o.points[i].x - c.midX, o.points[i].y - c.midY) < 1e-6) {
                passes = true;
            }
        }
        EXPECT_EQ(cubics, 2 * c.cubics);
        EXPECT_TRUE(passes);
        // The arc ends exactly at its end point, so the closing line has nothing to add.
        EXPECT_EQ(o.tags.back(), SvgOutline::ON);
    }
    // A zero radius is a line; a zero-length arc nothing.
    SvgOutline line;
    ASSERT_TRUE(line.parsePathData("M0 0A0 5 0 0 0 10 0L10 10z"));
    EXPECT_EQ(describe(line), "0,0o 10,0o 10,10o");
}

// Arcs of numbers at the ends of the double range: every point the outline takes is a finite number, and an arc
// that cannot be laid out finitely is the line to its end point.
TEST(SvgOutline, ArcsOfExtremeValuesGiveFinitePoints) {
    struct Case {
        const char* d;
        double midX, midY; // a point on the curve; NAN: none asked
        double bulge;      // how far any point may lie from the chord's line y = 0 (the closing L aside)
    };
    const double any = INFINITY;
    const Case cases[] = {
        // End points a whole double range apart: a half circle of radius 1e308.
        {"M1e308 0A1 1 0 0 0 -1e308 0Z", 0, -1e308, any},
        {"M-1.7e308 0A1e308 1e308 0 1 1 1.7e308 0Z", NAN, NAN, any},
        // A rotation of any size turns a circle not at all.
        {"M0 0A5 5 1e308 0 0 10 0z", 5, 5, 5 + 1e-9},
        {"M0 0A5 5 -1e308 0 0 10 0z", 5, 5, 5 + 1e-9},
        {"M0 0A5 3 1.7976931348623157e308 1 1 10 0z", NAN, NAN, any},
        // Radii far too small grow to fit: the half circle through (5, 5).
        {"M0 0A1e-300 1e-300 0 0 0 10 0z", 5, 5, 5 + 1e-9},
        {"M0 0A4.9e-324 4.9e-324 0 0 0 10 0z", 5, 5, 5 + 1e-9},
        // Radii far longer than the chord put the centre out of reach: the arc lies along its chord.
        {"M0 0A1e200 1e200 0 0 0 10 0L10 10z", NAN, NAN, 1e-6},
        {"M0 0A1e308 1e308 0 0 1 10 0L10 10z", NAN, NAN, 1e-6},
        {"M0 0A1e100 1e300 30 0 0 10 0L10 10z", NAN, NAN, 1e-6},
        // End points a denormal apart.
        {"M0 0A1 1 0 0 0 4.9e-324 0L0 1z", NAN, NAN, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        SvgOutline o;
        o.parsePathData(c.d);
        bool passes = std::isnan(c.midX);
        size_t notFinite = 0;
        for (size_t i = 0; i < o.points.size(); ++i) {
            const SvgOutline::Point& p = o.points[i];
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                ++notFinite;
                continue;
            }
            const bool closing = i + 1 == o.points.size() && p.y == 10;
            if (!closing && c.bulge < any) {
                EXPECT_LE(std::fabs(p.y), c.bulge) << "point " << i;
            }
            if (o.tags[i] == SvgOutline::ON && !std::isnan(c.midX) &&
                std::hypot(p.x - c.midX, p.y - c.midY) <= 1e-6 * std::max(1.0, std::fabs(c.midY))) {
                passes = true;
            }
        }
        EXPECT_EQ(notFinite, 0u) << describe(o);
        EXPECT_TRUE(passes) << describe(o);
    }
}

TEST(SvgOutline, ImportTakesTheLastPathAndTheDocumentSize) {
    struct Case {
        const char* svg;
        bool ok;
        double width, height;
        const char* outline;
        bool evenOdd;
    };
    const Case cases[] = {
        {R"(<svg width="16px" height="8"><path d="M0 0h1v1z"/><path d="M0 0h2v2z" fill-rule="evenodd"/></svg>)",
         true, 16, 8, "0,0o 2,0o 2,2o", true},
        // No path of its own: the last path of the last group.
        {R"(<svg viewBox="0 0 24 12"><g><path d="M0 0h9v9z"/></g><g><path d="M0 0h1v1z"/><path d="M0 0h3v3z"/></g></svg>)",
         true, 24, 12, "0,0o 3,0o 3,3o", false},
        // The root's own path wins over any group's.
        {R"(<svg width="4" height="4"><path d="M0 0h1v1z"/><g><path d="M0 0h3v3z"/></g></svg>)", true, 4, 4,
         "0,0o 1,0o 1,1o", false},
        // Width and height 0 fall back to the view box; a percentage counts as none.
        {R"(<svg width="0" height="0" viewBox="0,0,10,20"><path d="M0 0h1v1z"/></svg>)", true, 10, 20,
         "0,0o 1,0o 1,1o", false},
        {R"(<svg width="100%" height="100%" viewBox="0 0 10 20"><path d="M0 0h1v1z"/></svg>)", true, 10, 20,
         "0,0o 1,0o 1,1o", false},
        {R"(<svg><path d="M0 0h1v1z"/></svg>)", false, 0, 0, "", false},
        {R"(<svg width="4" height="4"><rect width="4" height="4"/></svg>)", false, 4, 4, "", false},
        {R"(<html width="4" height="4"><path d="M0 0h1v1z"/></html>)", false, 0, 0, "", false},
        {R"(<svg width="4" height="4"><path d="M0 0h1v1z"/>)", false, 0, 0, "", false},
        {"", false, 0, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.svg);
        SvgOutline o;
        EXPECT_EQ(o.import(c.svg), c.ok);
        if (c.ok) {
            EXPECT_EQ(o.width, c.width);
            EXPECT_EQ(o.height, c.height);
            EXPECT_EQ(describe(o), c.outline);
            EXPECT_EQ(o.evenOdd, c.evenOdd);
        }
    }
}

TEST(SvgOutline, NumbersReadTheSameUnderADecimalCommaLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    }
    SvgOutline o;
    const bool ok = o.import(R"(<svg width="12.5" height="2.5"><path d="M0.5 0.25h1.5v1.5z"/></svg>)");
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(ok);
    EXPECT_EQ(o.width, 12.5);
    EXPECT_EQ(describe(o), "0.5,0.25o 2,0.25o 2,1.75o");
}
