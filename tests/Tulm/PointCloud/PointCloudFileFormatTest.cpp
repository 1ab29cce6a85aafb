// The shared file description: header line reader, colour layout, layout flags and format words.
#include "Tulm/PointCloud/PointCloudFileFormat.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Tulm::PointCloudFileFormat;
using Information = Header::Information;
using Words = std::vector<std::string>;

// Feeds small in-memory inputs to the helpers behind header parsing and compares exact results.
// Text goes through the token reader as a string stream, lists of field names become a colour
// description that is then applied to raw bytes, and byte widths set by hand become layout flags.
// No test touches a file or shares state with another, so each can run alone.
TEST(PointCloudFileFormat, ReadTokensSplitsAtSingleBlanksAndStopsAtComments) {
    std::string twentyFive;
    Words first20;
    for (int i = 0; i < 25; ++i) {
        twentyFive += "w" + std::to_string(i) + " ";
        if (i < 20) {
            first20.push_back("w" + std::to_string(i));
        }
    }
    const struct {
        const char* name;
        std::string text;
        const char* comment;
        Words words;
        bool cut;
    } cases[] = {
        {"double blank", "x  y\n", "#", {"x", "", "y"}, false},
        {"leading blank", " x\n", "#", {"", "x"}, false},
        {"trailing blank adds nothing", "x y \n", "#", {"x", "y"}, false},
        {"crlf", "x  y\r\n", "#", {"x", "", "y"}, false},
        {"carriage return inside", "a\rb c\n", "#", {"ab", "c"}, false},
        {"tab is a character", "a\tb c\n", "#", {"a\tb", "c"}, false},
        {"remark after fields", "FIELDS x y z # the rest\n", "#", {"FIELDS", "x", "y", "z"}, false},
        {"hash glued to a word", "#FIELDS x\n", "#", {"#FIELDS", "x"}, false},
        {"25 words give 20", twentyFive + "\n", "#", first20, true},
        {"comment then blank lines", "# a\n\n\nVERSION .7\n", "#", {"VERSION", ".7"}, false},
        {"ply comment word", "comment made by x\nformat ascii 1.0\n", "comment", {"format", "ascii", "1.0"}, false},
        {"end of input", "", "#", {}, false},
        {"only comments", "# a\n# b", "#", {}, false},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        bool cut = false;
        EXPECT_EQ(readTokens(in, c.comment, &cut), c.words) << c.name;
        EXPECT_EQ(cut, c.cut) << c.name;
    }
}

TEST(PointCloudFileFormat, ReadTokensEndsTheHeaderAtBlankLinesPastByte512AndAtOverlongLines) {
    // Blank lines are passed over only while the read position is below 512.
    std::string early(100, '\n');
    // The 100 line breaks leave the read position at 100, below 512, so the DATA line is still
    // found.
    std::istringstream a(early + "DATA ascii\n");
    EXPECT_EQ(readTokens(a, "#"), (Words{"DATA", "ascii"}));
    // The remark takes 603 bytes with its line break, so the blank line after it lies past 512 and
    // ends the header before DATA is reached.
    std::string late = "# " + std::string(600, 'c') + "\n\nDATA ascii\n";
    std::istringstream b(late);
    EXPECT_TRUE(readTokens(b, "#").empty());

    // A line past 64 KiB is not held: reading stops with the cut flag.
    std::istringstream c(std::string(100000, 'x') + "\nDATA ascii\n");
    // An empty result also stands for the end of input, as in the table above, so only the flag
    // tells an overlong line from that.
    bool cut = false;
    EXPECT_TRUE(readTokens(c, "#", &cut).empty());
    EXPECT_TRUE(cut);
}

TEST(PointCloudFileFormat, ColorFromNamesAndItsChannels) {
    // The positions take no index, so red is 0 and not 3. Read in pairs of bits from the top, 0x18
    // gives 0, 1, 2, 0, which agrees with the red, green and blue indices below; 0xFC has the
    // first three pairs set and the last clear, which agrees with alpha() at -1.
    const Information::Color rgb = Information::Color::fromNames({"x", "y", "z", "red", "green", "blue"});
    EXPECT_EQ(rgb.mask, 0xFC);
    EXPECT_EQ(rgb.order, 0x18);
    EXPECT_EQ(rgb.packed, 0);
    EXPECT_EQ(rgb.red(), 0);
    EXPECT_EQ(rgb.green(), 1);
    EXPECT_EQ(rgb.blue(), 2);
    EXPECT_EQ(rgb.alpha(), -1);
    EXPECT_EQ(rgb.channelCount(), 3);

    const Information::Color rgba = Information::Color::fromNames({"x", "y", "z", "rgba"});
    EXPECT_EQ(rgba.mask, 0xFF);
    EXPECT_EQ(rgba.packed, 1);
    EXPECT_EQ(rgba.order, 0);
    EXPECT_EQ(rgba.channelCount(), 4);

    // Case-insensitive, other names do not advance the counter.
    const Information::Color bgr = Information::Color::fromNames({"B", "normal", "G", "R"});
    EXPECT_EQ(bgr.blue(), 0);
    EXPECT_EQ(bgr.green(), 1);
    EXPECT_EQ(bgr.red(), 2);
    EXPECT_EQ(Information::Color::fromNames({"x", "intensity"}).channelCount(), 0);
}

TEST(PointCloudFileFormat, ColorToRGBAUnpacksPackedFieldsAndOrdersChannels) {
    // PCD packs rgb as a << 24 | r << 16 | g << 8 | b, stored little-endian.
    const uint8_t packed[4] = {0xFA, 0x74, 0x1F, 0x00};
    // The same four bytes are read under two names: with rgb the top byte is ignored and alpha is
    // 255, with rgba it is used and alpha is 0.
    const auto rgb = Information::Color::fromNames({"x", "y", "z", "rgb"}).toRGBA(packed, 4);
    EXPECT_EQ(rgb, (std::array<uint8_t, 4>{0x1F, 0x74, 0xFA, 255}));
    const auto rgba = Information::Color::fromNames({"rgba"}).toRGBA(packed, 4);
    EXPECT_EQ(rgba, (std::array<uint8_t, 4>{0x1F, 0x74, 0xFA, 0x00}));

    const uint8_t bgr[3] = {30, 20, 10};
    const auto separate = Information::Color::fromNames({"blue", "green", "red"}).toRGBA(bgr, 3);
    EXPECT_EQ(separate, (std::array<uint8_t, 4>{10, 20, 30, 255}));
    const auto none = Information::Color::fromNames({"x"}).toRGBA(bgr, 0);
    EXPECT_EQ(none, (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(PointCloudFileFormat, LayoutFlagsFollowTheWidths) {
    // The rows show the flags adding up: 4-byte positions give 1, 8-byte ones 2, four colour bytes
    // 4 and three colour bytes 8, so 4, 4, 4, 3 gives 1 + 8 = 9. A colour width of 0 or 2 adds
    // nothing.
    const struct {
        uint16_t x, y, z, color;
        int flags;
    } cases[] = {{4, 4, 4, 4, 5}, {8, 8, 8, 0, 2}, {2, 2, 2, 0, 0}, {4, 4, 4, 3, 9}, {0, 0, 0, 0, 2}, {4, 4, 4, 2, 1}};
    for (const auto& c : cases) {
        Information info;
        info.xBytes = c.x;
        info.yBytes = c.y;
        info.zBytes = c.z;
        info.colorBytes = c.color;
        EXPECT_EQ(info.layoutFlags(), c.flags) << c.x << " " << c.color;
        EXPECT_EQ(info.hasColor(), c.color == 3 || c.color == 4);
    }
}

TEST(PointCloudFileFormat, FormatWordsExtensionsAndNames) {
    EXPECT_EQ(dataFormatOf("ascii"), ASCII);
    EXPECT_EQ(dataFormatOf("binary"), BINARY);
    EXPECT_EQ(dataFormatOf("binary_little_endian"), BINARY);
    EXPECT_EQ(dataFormatOf("binary_compressed"), BINARY_COMPRESSED);
    // Format words must match in case, and big-endian data has no format of its own, so both give
    // NONE.
    EXPECT_EQ(dataFormatOf("ASCII"), NONE);
    EXPECT_EQ(dataFormatOf("binary_big_endian"), NONE);
    EXPECT_EQ(extensionOf("/a.b/c.pcd"), "pcd");
    // The dot belongs to the folder name, so only what follows the last slash may supply an
    // extension.
    EXPECT_EQ(extensionOf("/a.b/c"), "");
    EXPECT_TRUE(isSupportedExtension("ply"));
    EXPECT_FALSE(isSupportedExtension("PLY"));
    EXPECT_TRUE(equalsIgnoreCase("End_Header", "end_header"));
    EXPECT_FALSE(equalsIgnoreCase("x", "xx"));
}
