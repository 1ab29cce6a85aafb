/*
 * Exercises POIAtlas::Builder from both ends: styles with SVG icons, or a finished atlas, go in,
 * and the artery font, its PNG pages and its style JSON come out. Variant and page 0 belong to the
 * primary icon size, variant and page 1 to the secondary size, whose glyphs are the coloured map
 * icons. A test usually fills a builder, calls write() or build(), then inspects arteryFont() or
 * reads the written files back. Appendices named NAME_CODE carry the SVG sources and tie them to
 * styles by code. The dirty flag is followed through adoption, edits and failures, and files go to
 * a scratch folder.
 */
#include "Tulm/Carto/POIAtlasBuilder.h"

#include "CapturedLog.h"
#include "IconTestSupport.h"
#include "ScopedLogLevel.h"
#include "ScratchFolder.h"
#include "SharedContext.h"
#include "Tulm/Carto/CartoPackage.h"
#include "Tulm/Text/ArteryFont.h"
#include "Tulm/Text/Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <sys/resource.h>

using Tulm::ArteryFont;
using Tulm::Carto::POIAtlas;
using Builder = POIAtlas::Builder;
using Style = POIAtlas::Style;

namespace {

// The span is a view, not a copy. Callers take data() and size(), or begin() and end(), from
// separate calls, which works only because the entry stays at one place in memory.
std::span<const uint8_t> builtIn() {
    return Tulm::Carto::CartoPackage::entry(Tulm::Carto::CartoPackage::POI_ATLAS);
}

// The temporary stream closes at the end of the statement, so the whole text is on disk before a
// builder reads it. An existing file is truncated, which lets a test change an icon behind an
// unchanged path.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The square's top left corner is at (at, at) on a canvas of size by size: square(16, 4, 8) covers
// 4 to 12 on both axes, and square(16, 0, 16) fills the canvas.
std::string square(int size, int at, int side) {
    return fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{0}"><path d="M{1} {1}h{2}v{2}h-{2}z"/></svg>)",
                       size, at, side);
}

// `count` unit squares two units apart in rows, in one path (8,000 of them are about 130 KB).
std::string squares(int count) {
    // Rounding the root up gives enough columns for a nearly square grid: 8,000 squares need 90
    // columns and 89 rows. Square 91 then starts at x = 2, y = 2, and the gap of one unit keeps
    // neighbours from touching, so each stays a contour of its own.
    const int side = int(std::ceil(std::sqrt(double(count))));
    std::string d;
    for (int i = 0; i < count; ++i) {
        d += fmt::format("M{} {}h1v1h-1z", i % side * 2, i / side * 2);
    }
    return fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{0}"><path d="{1}"/></svg>)",
                       side * 2, d);
}

// Codes are cast back to signed because style codes may be negative, such as -450500. Sorting
// makes the comparison independent of the order in which the packer stored the glyphs.
std::vector<int32_t> glyphCodes(const ArteryFont& font, size_t variant) {
    std::vector<int32_t> codes;
    for (const ArteryFont::Glyph& g : font.variants.at(variant).glyphs) {
        codes.push_back(int32_t(g.codePoint));
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

// The map icon of `code` as stored (premultiplied RGBA, rows top first), cut out of page 1.
std::vector<uint8_t> mapIcon(const ArteryFont& font, int32_t code, int& size) {
    int w = 0, h = 0;
    const std::vector<uint8_t> page = decodePng(font.images.at(1).data, w, h);
    for (const ArteryFont::Glyph& g : font.variants.at(1).glyphs) {
        if (int32_t(g.codePoint) != code) {
            continue;
        }
        // The width serves as the height too, so this holds for square icons only. When no glyph
        // has the code, size is left as the caller set it and the result is empty; callers start
        // from 0 and check size before they read pixels.
        size = int(g.imageRight - g.imageLeft);
        std::vector<uint8_t> icon;
        // The page's rows stand bottom up in the PNG: the icon's top row is the PNG's row h - 1 - top.
        for (int row = 0; row < size; ++row) {
            // Going down the icon means going up the PNG. With h = 1024 and imageTop = 100, icon
            // row 0 comes from PNG row 923 and row 1 from row 922. The factor 4 turns pixels into
            // RGBA bytes.
            const size_t from = (size_t(h - 1 - int(g.imageTop) - row) * size_t(w) + size_t(g.imageLeft)) * 4;
            icon.insert(icon.end(), page.begin() + long(from), page.begin() + long(from) + size * 4);
        }
        return icon;
    }
    return {};
}

// Points into the icon's own storage, so the vector must outlive the pointer, and x and y must be
// below size as nothing checks them. Pixel (32, 32) of a 64-pixel icon starts at byte (32 * 64 +
// 32) * 4 = 8320.
const uint8_t* pixel(const std::vector<uint8_t>& icon, int size, int x, int y) {
    return &icon[(size_t(y) * size_t(size) + size_t(x)) * 4];
}

} // namespace

TEST(POIAtlasBuilder, SettersAndAdoptionMarkDirtyOnlyForChanges) {
    Builder builder;
    EXPECT_FALSE(builder.isDirty());
    EXPECT_EQ(builder.arteryFont(), nullptr);
    // Adoption takes over styles, sizes and finished pages together. With nothing in the builder
    // before, the pages match its contents and there is nothing to rebuild.
    ASSERT_TRUE(builder.loadFromMemory(builtIn().data(), builtIn().size()));
    EXPECT_FALSE(builder.isDirty()) << "adopted into an empty builder";
    EXPECT_EQ(builder.primaryIconSize(), 128u);
    EXPECT_EQ(builder.secondaryIconSize(), 64u);
    builder.setPrimaryIconSize(128).setSecondaryIconSize(64);
    EXPECT_FALSE(builder.isDirty()) << "the same sizes";
    std::vector<int32_t> codes;
    builder.codes(codes);
    EXPECT_EQ(codes.size(), 140u);

    // Building and writing an unchanged adopted atlas keeps its pages byte for byte.
    ArteryFont carried;
    ASSERT_TRUE(carried.parse(builtIn().data(), builtIn().size()));
    ScratchFolder scratch;
    const std::string path = (scratch / "poi.atlas").string();
    // The comparisons below are on raw bytes, so a rebuild that drew the same pictures but encoded
    // them differently would fail too.
    ASSERT_TRUE(builder.write(path));
    EXPECT_EQ(readBytes(path), std::vector<uint8_t>(builtIn().begin(), builtIn().end()));
    EXPECT_EQ(readBytes(path + ".0.png"), carried.images[0].data);
    EXPECT_EQ(readBytes(path + ".1.png"), carried.images[1].data);
    const std::vector<uint8_t> json = readBytes(path + ".style.json");
    EXPECT_EQ(std::string(json.begin(), json.end()), carried.metadata);

    // 64 becomes 32, a real change, unlike the call above that repeated the current sizes.
    builder.setSecondaryIconSize(32);
    EXPECT_TRUE(builder.isDirty());
    Builder other;
    other.removeStyle(5);
    EXPECT_FALSE(other.isDirty()) << "nothing to remove";
    // A style counts as a change even without an icon path.
    other.addStyle("A", 5, Style{}, nullptr);
    EXPECT_TRUE(other.isDirty());
}

TEST(POIAtlasBuilder, AdoptingIntoAUsedBuilderRasterisesBothPagesAgain) {
    Builder builder;
    ASSERT_TRUE(builder.loadFromMemory(builtIn().data(), builtIn().size()));
    // Sizes unlike the font's 128 and 64 make it visible below that the second adoption sets them
    // again.
    builder.setPrimaryIconSize(32).setSecondaryIconSize(16);
    ASSERT_TRUE(builder.loadFromMemory(builtIn().data(), builtIn().size()));
    EXPECT_TRUE(builder.isDirty());
    EXPECT_EQ(builder.primaryIconSize(), 128u) << "the adopted font's sizes";
    ScratchFolder scratch;
    const std::string path = (scratch / "again.atlas").string();
    ASSERT_TRUE(builder.write(path));
    ArteryFont written;
    // The checks run on a font parsed from the written file, not on the builder's own copy, so
    // they cover serialisation as well.
    const std::vector<uint8_t> bytes = readBytes(path);
    ASSERT_TRUE(written.parse(bytes.data(), bytes.size()));
    ASSERT_EQ(written.variants.size(), 2u);
    EXPECT_EQ(written.variants[0].glyphs.size(), 140u);
    EXPECT_EQ(written.variants[1].glyphs.size(), 140u);
    EXPECT_EQ(written.images[0].words[ArteryFont::Image::WIDTH], 2048u);
    EXPECT_EQ(written.images[1].words[ArteryFont::Image::WIDTH], 1024u);
    EXPECT_EQ(written.appendices.size(), 140u);
    EXPECT_TRUE(builder.isDirty()) << "building does not clear it";
}

TEST(POIAtlasBuilder, AppendicesPairWithStyles) {
    // A font made by hand: styles 1, 2 and 3; appendices without "_", without a style, with no number, and two
    // with styles.
    ArteryFont font;
    // Two variants are the least that load accepts. The first metric of each is read back as an
    // icon size: 16 for the primary and 8 for the secondary.
    font.variants.resize(2);
    font.variants[0].metrics[0] = 16;
    font.variants[1].metrics[0] = 8;
    font.metadataFormat = 2;
    font.metadata = R"({"styles":[{"code":1,"name":"One"},{"code":2,"name":"Two"},{"code":3,"name":"Three"}]})";
    const std::string svg = square(16, 0, 16);
    for (const char* name : {"One_1", "plain", "Other_99", "Bad_x", "Two_2"}) {
        font.appendices.push_back({name, std::vector<uint8_t>(svg.begin(), svg.end())});
    }
    const std::vector<uint8_t> file = font.write();
    Builder builder;
    ASSERT_TRUE(builder.loadFromMemory(file.data(), file.size()));
    EXPECT_EQ(builder.primaryIconSize(), 16u);
    EXPECT_EQ(builder.secondaryIconSize(), 8u);
    std::vector<std::string> names;
    for (const ArteryFont::Appendix& a : builder.arteryFont()->appendices) {
        names.push_back(a.metadata);
    }
    // Five appendices go in and three come out: "plain", "Other_99" and "Bad_x" are dropped, and
    // one is made for style 3. The size must be asserted first, since the lines below index the
    // list.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "One_1");
    EXPECT_EQ(names[1], "Two_2");
    EXPECT_EQ(names[2], "Three_3") << "a style without an appendix gets an empty one";
    EXPECT_TRUE(builder.arteryFont()->appendices[2].data.empty());

    // An icon path replaces the appendix's SVG at every build; one that cannot be read keeps it.
    ScratchFolder scratch;
    const auto icon = scratch / "icon.svg";
    writeFile(icon, square(16, 4, 8));
    builder.addStyle("One", 1, Style{}, icon.c_str());
    builder.addStyle("Three", 3, Style{}, (scratch / "missing.svg").c_str());
    // The missing icon would otherwise put messages in the test output. The level stays raised
    // until the end of the test.
    ScopedLogLevel quiet(Tulm::Logger::FATAL);
    ASSERT_TRUE(builder.write((scratch / "a.atlas").string()));
    // Looks into the builder's font at the time of the call, so it sees the result of the latest
    // write. "absent" tells a missing appendix from one that exists with empty data.
    const auto dataOf = [&](const std::string& name) {
        for (const ArteryFont::Appendix& a : builder.arteryFont()->appendices) {
            if (a.metadata == name) {
                return std::string(a.data.begin(), a.data.end());
            }
        }
        return std::string("absent");
    };
    EXPECT_EQ(dataOf("One_1"), square(16, 4, 8));
    EXPECT_EQ(dataOf("Three_3"), "");
    // Only the file changes here; the builder is not told. The new square shows up below only if
    // the build reads the path again.
    writeFile(icon, square(16, 2, 4));
    ASSERT_TRUE(builder.write((scratch / "a.atlas").string()));
    EXPECT_EQ(dataOf("One_1"), square(16, 2, 4));

    // Adding a code twice keeps the second name, path and style.
    builder.addStyle("First", 7, Style{}, icon.c_str());
    Style second;
    second.iconColor = Style::pack(1, 2, 3, 4);
    // The null path also clears the path given with the first name. If it were kept, Second_7
    // would hold the icon's SVG instead of nothing.
    builder.addStyle("Second", 7, second, nullptr);
    ASSERT_TRUE(builder.write((scratch / "a.atlas").string()));
    EXPECT_EQ(dataOf("Second_7"), "") << "no path: nothing was read";
    EXPECT_EQ(dataOf("First_7"), "absent");
    const auto styles = POIAtlas::loadStylesJson((scratch / "a.atlas.style.json").string());
    ASSERT_TRUE(styles);
    EXPECT_EQ(styles->at(7).iconColor, second.iconColor);
}

TEST(POIAtlasBuilder, MapIconsAreBadgesInTheStyleColours) {
    // A full square icon shows the icon colour in the middle; a tiny one in the corner leaves the disc, its
    // outline and the transparent corners to see. Disc radius r = 32 - (thickness / 2 + 1).
    struct Case {
        float thickness;
        uint32_t iconColor;
        bool fullIcon;
        int edge; // x of the outline's middle on the centre row
    };
    const Case cases[] = {
        {2.0f, Style::pack(255, 255, 255, 255), false, 62}, // r = 30
        {0.0f, Style::pack(255, 255, 255, 255), false, 63}, // r = 31, a 1-pixel outline
        {2.0f, Style::pack(110, 110, 110, 255), true, 62},
        {2.0f, Style::pack(255, 255, 255, 255), true, 62},
    };
    ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("thickness {} colour {:08x}", c.thickness, c.iconColor));
        const auto icon = scratch / "icon.svg";
        // The small icon is one unit of a 16-unit canvas, in its corner, so it stays clear of the
        // pixels sampled below for background, outline and corner.
        writeFile(icon, c.fullIcon ? square(16, 0, 16) : square(16, 0, 1));
        Style style;
        style.panelBackgroundColor = Style::pack(0, 0, 255, 255);
        style.panelOutlineColor = Style::pack(255, 0, 0, 255);
        style.panelOutlineThickness = c.thickness;
        style.iconColor = c.iconColor;
        Builder builder;
        // Only the secondary size matters to the badge: 64 pixels put its centre at (32, 32). The
        // primary size is kept small as its page is not looked at.
        builder.addStyle("Badge", 42, style, icon.c_str()).setPrimaryIconSize(32).setSecondaryIconSize(64);
        ASSERT_TRUE(builder.write((scratch / "badge.atlas").string()));
        int size = 0;
        const std::vector<uint8_t> badge = mapIcon(*builder.arteryFont(), 42, size);
        ASSERT_EQ(size, 64);
        const uint8_t* centre = pixel(badge, size, 32, 32);
        if (c.fullIcon) {
            // The icon covers the middle in its colour (alpha 255 keeps it as it is).
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(centre[k], Style::channel(c.iconColor, k), 1);
            }
            EXPECT_EQ(centre[3], 255);
            continue;
        }
        EXPECT_NEAR(centre[2], 255, 1) << "the panel background";
        EXPECT_LE(centre[0], 1);
        EXPECT_EQ(centre[3], 255);
        // With thickness 2 the outline's middle is at 32 + 30 = 62 and the line spans 61 to 63, so
        // pixel 62 is fully red. With thickness 0 a 1-pixel line around 63 spans 62.5 to 63.5 and
        // covers half of pixel 63. Stored colours are premultiplied, so red is then about 128 as
        // well, hence the bound of 100.
        const uint8_t* outline = pixel(badge, size, c.edge, 32);
        EXPECT_GT(outline[0], 100) << "the outline's red";
        EXPECT_LE(outline[2], 1);
        if (c.thickness == 0.0f) {
            EXPECT_NEAR(outline[3], 128, 8) << "a 1-pixel line centred on the pixel's edge covers half";
        } else {
            EXPECT_EQ(outline[3], 255);
        }
        // The middle of pixel (1, 60) is about 42 pixels from the centre, well beyond the largest
        // disc radius of 31.
        EXPECT_EQ(pixel(badge, size, 1, 60)[3], 0) << "outside the disc";
    }
}

TEST(POIAtlasBuilder, WriteReplacesFilesWholeOrNotAtAll) {
    ScratchFolder scratch;
    Builder builder;
    builder.addStyle("Square", 1, Style{}, nullptr).setPrimaryIconSize(16).setSecondaryIconSize(16);
    CapturedLog log;
    // The parent folder does not exist, and write() is expected to fail rather than create it.
    EXPECT_FALSE(builder.write((scratch / "missing" / "poi.atlas").string()));
    EXPECT_TRUE(log.saw("[FATAL] POIAtlas::Builder::write() -> cannot write"));
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << "no side files either";

    // A short write (the file size limit) leaves the atlas and side files of the last good write.
    const std::string path = (scratch / "poi.atlas").string();
    ASSERT_TRUE(builder.write(path));
    std::map<std::string, std::vector<uint8_t>> before;
    for (const char* suffix : {"", ".0.png", ".1.png", ".style.json"}) {
        before[suffix] = readBytes(path + suffix);
        ASSERT_FALSE(before[suffix].empty()) << suffix;
    }
    // Makes the next write differ from the last one. Without a change, the byte comparison below
    // could not tell kept files from rewritten ones.
    builder.addStyle("Second", 2, Style{}, nullptr);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write call fail with an error that write() can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary process may
    // raise the soft one again afterwards.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = builder.write(path);
    // The limit holds for the whole process, so it is lifted before any expectation can write
    // output of its own. The signal handler comes back only after that, so it is never active
    // under the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    for (const auto& [suffix, bytes] : before) {
        EXPECT_EQ(readBytes(path + suffix), bytes) << suffix;
    }
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
        ++files;
    }
    // The atlas and its three side files make four; a temporary file left by the failed write
    // would make five.
    EXPECT_EQ(files, 4u) << "nothing left beside them";
}

TEST(POIAtlasBuilder, AFailedPackFailsTheBuildAndLeavesNoGlyphWithoutItsPage) {
    Tulm::Context* context = sharedContext();
    ScratchFolder scratch;
    const auto icon = scratch / "icon.svg";
    writeFile(icon, square(16, 0, 16));
    Builder builder;
    // An icon size of 9000 is what makes the pack fail. The secondary size is an ordinary one, so
    // the failure comes from the primary page alone.
    builder.addStyle("Huge", 1, Style{}, icon.c_str()).setPrimaryIconSize(9000).setSecondaryIconSize(64);
    CapturedLog log;
    EXPECT_EQ(builder.build(context, "huge"), nullptr);
    EXPECT_FALSE(builder.write((scratch / "huge.atlas").string()));
    EXPECT_TRUE(log.saw("POIAtlas::Builder::build() -> the atlas font could not be built : huge"));
    // The font survives the failed build, but variant 0 must have no glyphs: a glyph would point
    // into a page that was not made. The builder stays dirty, so a later call tries again.
    ASSERT_NE(builder.arteryFont(), nullptr);
    EXPECT_TRUE(builder.arteryFont()->variants[0].glyphs.empty());
    EXPECT_TRUE(builder.isDirty());
    EXPECT_FALSE(std::filesystem::exists(scratch / "huge.atlas"));
    // Fixed, the same builder builds.
    builder.setPrimaryIconSize(32);
    std::unique_ptr<POIAtlas> atlas = builder.build(context, "huge");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->styles(), std::vector<int32_t>{1});
}

// An icon of 8,000 small squares would take seconds for its distance field (the time grows with the square of its
// contours): it is left out of both pages at once, named in the log and among what the builder left out, and the
// other icons are built as ever.
TEST(POIAtlasBuilder, AnIconOfThousandsOfContoursIsLeftOutAtOnceAndNamed) {
    ScratchFolder scratch;
    // One path with 8,000 closed squares of four edges each gives the 8000 contours and 32000
    // edges expected in the message below.
    writeFile(scratch / "squares.svg", squares(8000));
    writeFile(scratch / "plain.svg", square(16, 2, 12));
    Builder builder;
    builder.addStyle("Squares", 200, Style{}, (scratch / "squares.svg").c_str())
        .addStyle("Plain", 300, Style{}, (scratch / "plain.svg").c_str())
        .setSecondaryIconSize(64)
        .setPrimaryIconSize(128);
    CapturedLog log;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(builder.write((scratch / "poi.atlas").string()));
    // A steady clock is not moved by changes of the system time. The span covers the whole write,
    // including the plain icon's two pages and the files.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0);
    EXPECT_TRUE(log.saw("icon Squares_200 left out : 8000 contours"));
    ASSERT_EQ(builder.leftOut().size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the message may
    // go on after the counts.
    EXPECT_EQ(builder.leftOut()[0].rfind("Squares_200: 8000 contours and 32000 edges", 0), 0u) << builder.leftOut()[0];
    ASSERT_NE(builder.arteryFont(), nullptr);
    EXPECT_EQ(glyphCodes(*builder.arteryFont(), 0), std::vector<int32_t>{300});
    EXPECT_EQ(glyphCodes(*builder.arteryFont(), 1), std::vector<int32_t>{300});
}

TEST(POIAtlasBuilder, BadFilesAreNotAdopted) {
    ScratchFolder scratch;
    Builder builder;
    // The loop needs a full, unchanged builder: its 140 codes and clear dirty flag are what each
    // rejected load must leave as they were.
    ASSERT_TRUE(builder.loadFromMemory(builtIn().data(), builtIn().size()));
    ArteryFont oneVariant;
    oneVariant.variants.resize(1);
    ArteryFont badStyles;
    badStyles.variants.resize(2);
    // Valid JSON with a number where the style's name should be, so the failure comes from reading
    // the styles and not from parsing.
    badStyles.metadata = R"({"styles":[{"code":1,"name":7}]})";
    ArteryFont notObject;
    notObject.variants.resize(2);
    notObject.metadata = "[1]";
    struct Case {
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {{1, 2, 3}, "not an artery-font file"},
        {oneVariant.write(), "fewer than two variants"},
        {badStyles.write(), "is not a string"},
        {notObject.write(), "not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // A fresh log for each case, so a message from an earlier case cannot satisfy a later one.
        CapturedLog log;
        std::string error;
        EXPECT_FALSE(builder.loadFromMemory(c.bytes.data(), c.bytes.size(), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(log.saw("[FATAL] POIAtlas::Builder::load() -> "));
        std::vector<int32_t> codes;
        builder.codes(codes);
        EXPECT_EQ(codes.size(), 140u) << "the builder keeps what it had";
        EXPECT_FALSE(builder.isDirty());
    }
    CapturedLog log;
    EXPECT_FALSE(builder.load((scratch / "missing.atlas").string()));
    EXPECT_TRUE(log.saw("cannot read"));
}

// "Generate POI Atlas" as the build-time tool runs it: a style JSON and NAME_CODE.svg icons give the atlas and
// its three side files, whose style JSON reads back; an atlas built from the file gives unknown codes the
// fallback style.
TEST(POIAtlasBuilder, GenerationFromAStyleJsonAndNamedIcons) {
    const std::vector<AtlasIcon> icons = builtInIcons();
    if (icons.empty()) {
        GTEST_SKIP() << "needs adwaita-icon-theme";
    }
    ScratchFolder scratch;
    const auto folder = scratch / "icons";
    std::filesystem::create_directories(folder);
    // Of the four icons only the first two have both a code in the file name and a style in the
    // JSON. NoCode.svg has no code, and code 77 has no style.
    std::filesystem::copy_file(icons[0].path, folder / fmt::format("{}_{}.svg", icons[0].name, icons[0].code));
    std::filesystem::copy_file(icons[1].path, folder / fmt::format("{}_{}.svg", icons[1].name, icons[1].code));
    std::filesystem::copy_file(icons[2].path, folder / "NoCode.svg");
    std::filesystem::copy_file(icons[2].path, folder / "Unknown_77.svg");
    // The style for -450500 has no icon in the folder, so it does not reach the atlas, which is
    // why style(77) finds no fallback further down.
    writeFile(scratch / "styles.json",
              fmt::format(R"({{"styles":[{{"code":{},"iconColor":[255,0,0,255]}},{{"code":{}}},{{"code":-450500,"panelBackgroundColor":[1,2,3,255]}}]}})",
                          icons[0].code, icons[1].code));
    const std::string atlasPath = (scratch / "poi.atlas").string();
    // The tool runs as a separate process through the shell, with quotes to keep paths with spaces
    // whole. Only its standard output is dropped, so error messages still show, and any status but
    // 0 ends the test.
    ASSERT_EQ(std::system(fmt::format("'{}' '{}' '{}' '{}' >/dev/null", VELMORA_POI_ATLAS_TOOL, atlasPath,
                                      (scratch / "styles.json").string(), folder.string())
                              .c_str()),
              0);
    for (const char* suffix : {"", ".0.png", ".1.png", ".style.json"}) {
        EXPECT_TRUE(std::filesystem::exists(atlasPath + suffix)) << suffix;
    }
    const auto styles = POIAtlas::loadStylesJson(atlasPath + ".style.json");
    ASSERT_TRUE(styles);
    EXPECT_EQ(styles->size(), 2u) << "only the styled icons";
    EXPECT_EQ(styles->at(icons[0].code).iconColor, Style::pack(255, 0, 0, 255));

    Builder builder;
    ASSERT_TRUE(builder.load(atlasPath));
    std::unique_ptr<POIAtlas> atlas = builder.build(sharedContext(), "poi");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->styles().size(), 2u);
    EXPECT_STREQ(atlas->iconName(icons[1].code), icons[1].name.c_str());
    EXPECT_EQ(atlas->style(77), nullptr) << "no fallback style in this atlas";
    // With the fallback among the icons, an unknown code takes its style.
    Style etc;
    etc.panelBackgroundColor = Style::pack(1, 2, 3, 255);
    // Adding -450500 to the same builder is enough to turn the fallback on. The atlas built before
    // is a separate object, so the change shows only in the one built next.
    builder.addStyle("Etc", -450500, etc, nullptr);
    std::unique_ptr<POIAtlas> withFallback = builder.build(sharedContext(), "poi");
    ASSERT_NE(withFallback, nullptr);
    // Asserted rather than expected, since the next line dereferences the pointer.
    ASSERT_NE(withFallback->style(77), nullptr);
    EXPECT_EQ(withFallback->style(77)->panelBackgroundColor, Style::pack(1, 2, 3, 255));
    EXPECT_EQ(withFallback->codeOf("Etc"), -450500);
}
