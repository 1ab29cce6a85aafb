// The vector icons' multi-channel fields read back against librsvg (rsvg-convert, librsvg2-bin) drawing the same
// outline, beside FreeType's single-channel field of it: every icon of the built-in atlas (Adwaita's symbolic
// icons) at the atlas's size and range (128 pixels, 20), drawn at four times that size. The reference SVG holds
// only the path the distance fields read, filled by the non-zero rule as they are.
#include "IconTestSupport.h"
#include "ScopedLogLevel.h"
#include "ScratchFolder.h"
#include "Tulm/Carto/CartoPackage.h"
#include "Tulm/Carto/detail/IconDistanceField.h"
#include "Tulm/Carto/detail/IconFreetypeField.h"
#include "Tulm/Carto/detail/SvgOutline.h"
#include "Tulm/DistanceField/FieldReconstruction.h"
#include "Tulm/Text/ArteryFont.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using Tulm::Carto::detail::SvgOutline;

// The `d` of the path the distance fields read: the root's last `path`, or its last `g`'s last `path`.
std::string lastPathData(const std::vector<uint8_t>& svg) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(svg.data()), svg.size()) != tinyxml2::XML_SUCCESS ||
        !doc.RootElement()) {
        return {};
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    const tinyxml2::XMLElement* path = root->LastChildElement("path");
    if (!path && root->LastChildElement("g")) {
        path = root->LastChildElement("g")->LastChildElement("path");
    }
    const char* d = path ? path->Attribute("d") : nullptr;
    return d ? d : "";
}

} // namespace

TEST(IconDistanceField, IconsReadBackCloserToRsvgThanTheSingleChannelField) {
    const std::vector<AtlasIcon> icons = builtInIcons();
    if (icons.empty() || !haveProgram("rsvg-convert")) {
        GTEST_SKIP() << "needs adwaita-icon-theme and rsvg-convert (librsvg2-bin)";
    }
    ScopedLogLevel level(Tulm::Logger::WARN);
    ScratchFolder scratch;
    constexpr uint32_t size = 128;
    constexpr int range = 20, scale = RECONSTRUCTION_SCALE;
    Tulm::Carto::detail::IconDistanceField multi(range);
    Tulm::Carto::detail::IconFreetypeField single(range);
    // The reference drawings first, four at a time.
    std::vector<SvgOutline> outlines(icons.size());
    for (size_t i = 0; i < icons.size(); ++i) {
        const std::vector<uint8_t> text = readBytes(icons[i].path);
        SvgOutline& outline = outlines[i];
        ASSERT_TRUE(outline.import({reinterpret_cast<const char*>(text.data()), text.size()})) << icons[i].name;
        const double s = size / outline.width;
        const auto height = uint32_t(std::trunc(s * outline.height));
        std::ofstream(scratch.path() / fmt::format("{}.svg", i)) << fmt::format(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" viewBox=\"0 0 {} {}\" "
            "preserveAspectRatio=\"none\"><path d=\"{}\"/></svg>",
            size * scale, height * scale, size / s, height / s, lastPathData(text));
    }
    ASSERT_EQ(std::system(fmt::format("cd '{}' && ls *.svg | xargs -P 4 -I @ rsvg-convert -o @.png @",
                                      scratch.path().string())
                              .c_str()),
              0);
    ReconstructionScore ours, theirs;
    for (size_t i = 0; i < icons.size(); ++i) {
        SCOPED_TRACE(icons[i].name);
        SvgOutline& outline = outlines[i];
        // Both fields fill by the non-zero rule here, as the reference does.
        outline.evenOdd = false;
        const double s = size / outline.width;
        const auto height = uint32_t(std::trunc(s * outline.height));
        std::vector<uint8_t> a, b;
        ASSERT_TRUE(multi.render(outline, s, size, height, a));
        ASSERT_TRUE(single.render(outline, s, size, height, b));
        int w = 0, h = 0;
        const std::vector<uint8_t> drawn =
            decodePng(readBytes((scratch.path() / fmt::format("{}.svg.png", i)).string()), w, h);
        ASSERT_EQ(w, int(size) * scale);
        ASSERT_EQ(h, int(height) * scale);
        const auto reference = [&](int X, int Y) { return drawn[(size_t(Y) * size_t(w) + size_t(X)) * 4 + 3] >= 128; };

        std::vector<double> xy;
        for (const SvgOutline::Point& p : outline.points) {
            xy.push_back(p.x);
            xy.push_back(p.y);
        }
        Tulm::DistanceField::Shape shape;
        ASSERT_TRUE(shape.addOutline(xy.data(), outline.tags.data(), outline.points.size(),
                                     outline.contourEnds.data(), outline.contourEnds.size(), s, s, 0, 0));
        shape.normalize();
        const auto corners = sharpCorners(shape);
        const ReconstructionScore x = scoreReconstruction(a, size, height, reference, corners);
        EXPECT_EQ(x.farWrong, 0u) << "samples on the wrong side far from the outline";
        ours.add(x);
        theirs.add(scoreReconstruction(b, size, height, reference, corners));
    }
    std::printf("icons %zu: multi-channel wrong %.4f%% overall, %.4f%% near corners; single-channel %.4f%%, %.4f%%\n",
                icons.size(), 100 * ours.wrongShare(), 100 * ours.cornerWrongShare(), 100 * theirs.wrongShare(),
                100 * theirs.cornerWrongShare());
    EXPECT_LT(ours.wrongShare(), theirs.wrongShare());
    EXPECT_LT(ours.cornerWrongShare(), theirs.cornerWrongShare());
}

namespace {

// `count` unit squares two units apart in rows, in one path.
std::string squarePath(int count) {
    const int side = int(std::ceil(std::sqrt(double(count))));
    std::string d;
    for (int i = 0; i < count; ++i) {
        d += fmt::format("M{} {}h1v1h-1z", i % side * 2, i / side * 2);
    }
    return fmt::format(R"(<svg width="{0}" height="{0}"><path d="{1}"/></svg>)", side * 2, d);
}

// One contour of `count` edges, each from one side of a 256-unit icon to the other (37 turns about its centre),
// as lines or as cubics bowing towards the centre.
std::string acrossPath(int count, bool cubic) {
    std::string d;
    for (int i = 0; i < count; ++i) {
        const double a = 37.0 * 2.0 * M_PI * i / count;
        const double x = 128 + 127 * std::cos(a), y = 128 + 127 * std::sin(a);
        if (i == 0) {
            d += fmt::format("M{:.2f} {:.2f}", x, y);
        } else if (cubic) {
            d += fmt::format("C{:.2f} {:.2f} {:.2f} {:.2f} {:.2f} {:.2f}", (x + 128) / 2, y, x, (y + 128) / 2, x, y);
        } else {
            d += fmt::format("L{:.2f} {:.2f}", x, y);
        }
    }
    return fmt::format(R"(<svg width="256" height="256"><path d="{}z"/></svg>)", d);
}

} // namespace

// The bounds on what an icon's field may cost let every icon the studio ships through (with room to spare) and
// refuse outlines of many contours, many edges or many long edges, saying which bound they pass.
TEST(IconDistanceField, CostBoundsPassTheShippedIconsAndRefuseCostlyOutlines) {
    using Field = Tulm::Carto::detail::IconDistanceField;
    ScopedLogLevel level(Tulm::Logger::WARN);
    constexpr uint32_t size = 128;
    Field field(20);
    std::vector<uint8_t> rgba;
    const auto bytes = Tulm::Carto::CartoPackage::entry(Tulm::Carto::CartoPackage::POI_ATLAS);
    Tulm::ArteryFont font;
    ASSERT_TRUE(font.parse(bytes.data(), bytes.size()));
    Field::Cost most;
    for (const Tulm::ArteryFont::Appendix& a : font.appendices) {
        SCOPED_TRACE(a.metadata);
        SvgOutline outline;
        ASSERT_TRUE(outline.import({reinterpret_cast<const char*>(a.data.data()), a.data.size()}));
        const double s = size / outline.width;
        Field::Cost cost;
        EXPECT_TRUE(field.render(outline, s, size, uint32_t(std::trunc(s * outline.height)), rgba, &cost));
        most.contours = std::max(most.contours, cost.contours);
        most.edges = std::max(most.edges, cost.edges);
        most.distances = std::max(most.distances, cost.distances);
    }
    EXPECT_EQ(font.appendices.size(), 140u);
    EXPECT_LT(most.contours * 8, Field::MAX_CONTOURS) << most.contours;
    EXPECT_LT(most.edges * 8, Field::MAX_EDGES) << most.edges;
    EXPECT_LT(most.distances * 4, Field::MAX_DISTANCES) << most.distances;

    struct Case {
        const char* what;
        std::string svg;
        const char* refusal; // null: drawn
    };
    const Case cases[] = {
        {"256 squares", squarePath(256), nullptr},
        {"8,000 squares", squarePath(8000), "8000 contours and 32000 edges, past the 256 and 2048 an icon may have"},
        {"300 squares", squarePath(300), "300 contours and 1200 edges, past"},
        {"3,000 lines across", acrossPath(3000, false), "1 contours and 3000 edges, past"},
        {"1,000 lines across", acrossPath(1000, false), nullptr},
        {"250 cubics across", acrossPath(250, true), nullptr},
        {"500 cubics across", acrossPath(500, true), "edge distances, past the 1000000 an icon's field may take"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SvgOutline outline;
        ASSERT_TRUE(outline.import(c.svg));
        const double s = size / outline.width;
        Field::Cost cost;
        const bool drawn = field.render(outline, s, size, uint32_t(std::trunc(s * outline.height)), rgba, &cost);
        EXPECT_EQ(drawn, c.refusal == nullptr) << cost.describe();
        EXPECT_EQ(cost.affordable(), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_NE(cost.describe().find(c.refusal), std::string::npos) << cost.describe();
        }
    }
}
