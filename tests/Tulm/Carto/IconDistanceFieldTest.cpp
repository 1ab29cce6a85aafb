// The vector icons' multi-channel fields read back against librsvg (rsvg-convert, librsvg2-bin) drawing the same
// outline, beside FreeType's single-channel field of it: every icon of the built-in atlas (Adwaita's symbolic
// icons) at the atlas's size and range (128 pixels, 20), drawn at four times that size. The reference SVG holds
// only the path the distance fields read, filled by the non-zero rule as they are.
#include "IconTestSupport.h"
#include "ScopedLogLevel.h"
#include "ScratchFolder.h"
#include "Tulm/Carto/detail/IconDistanceField.h"
#include "Tulm/Carto/detail/IconFreetypeField.h"
#include "Tulm/Carto/detail/SvgOutline.h"
#include "Tulm/DistanceField/FieldReconstruction.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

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
