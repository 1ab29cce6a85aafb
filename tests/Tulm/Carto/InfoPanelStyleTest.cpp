/*
 * Checks how JSON style sheets become panel styles, and how loading the built-in sheet also
 * registers the frame images. Text goes through InfoPanelStyle::insertSheet into a table that
 * find() reads by the low byte of the type, while frames are kept in the InfoPanelSharedData of
 * the shared context. Both outlive a single test and nothing here empties them. New styles
 * therefore take type numbers that the other tests here leave alone, and the expected counts
 * depend on what has been left behind.
 */
#include "SharedContext.h"

#include "CapturedLog.h"
#include "Tulm/Carto/InfoPanel.h"
#include "Tulm/Carto/InfoPanelSharedData.h"
#include "Tulm/Carto/InfoPanelStyle.h"

#include <gtest/gtest.h>

#include <string>

using Tulm::Carto::InfoPanel;
using Tulm::Carto::InfoPanelSharedData;
using Tulm::Carto::InfoPanelStyle;

namespace {

// May run before any test and in any order: a type already in the table keeps its first
// definition, and a frame with unchanged data stays as it is.
void loadBuiltIn() {
    InfoPanel::loadStyles(sharedContext());
}

} // namespace

TEST(InfoPanelStyle, BuiltInSheetGivesEightStylesWithTheirDefaults) {
    loadBuiltIn();
    struct Row {
        int type;
        float size[2], sizeMax[2], border[4];
        int texts, images;
        const char* textToImage;
        float fontSize, fontColor[4];
        const char *alignH, *alignV, *rotate;
        bool backface;
        const char *anchorH, *anchorV;
    };
    // One row per built-in type, in the field order of Row. In the border of 201 the two 0.1
    // entries are the sides: its text box may grow to 1.5, which makes the panel 1.5 + 0.1 + 0.1 =
    // 1.7 wide. Where size and sizeMax agree on an axis, as in the height of 202, there is no room
    // to grow.
    const Row rows[] = {
        {200, {1.5f, 0.67f}, {1.5f, 1.5f}, {0, 0, 0.12f, 0}, 1, 0, "none", 0.17f, {0.408f, 0.286f, 0.086f, 1.0f},
         "center", "middle", "none", false, "center", "middle"},
        {201, {0.26f, 0.26f}, {1.5f, 0.85f}, {0.084f, 0.1f, 0.084f, 0.1f}, 1, 0, "none", 0.079f, {1, 1, 1, 1},
         "center", "middle", "axis_y", false, "center", "middle"},
        {202, {0.7f, 0.485f}, {1.5f, 0.485f}, {0.19665f, 0.1f, 0.19665f, 0.1f}, 1, 0, "none", 0.079f, {1, 1, 1, 1},
         "center", "top", "none", true, "center", "middle"},
        {203, {0.74f, 0.526f}, {1.5f, 1.3f}, {0.095f, 0.1f, 0.339f, 0.1f}, 1, 0, "none", 0.079f, {1, 1, 1, 1},
         "center", "top", "none", true, "right", "bottom"},
        {204, {0.74f, 0.526f}, {1.5f, 1.3f}, {0.095f, 0.1f, 0.339f, 0.1f}, 1, 0, "none", 0.079f, {1, 1, 1, 1},
         "center", "top", "axis_y", false, "center", "bottom"},
        {205, {1.5f, 0.5f}, {1.5f, 1.7f}, {0.1f, 0.1f, 0.1f, 0.1f}, 0, 1, "none", 0.1f, {1, 1, 1, 1}, "center",
         "top", "axis_y", false, "center", "middle"},
        {206, {1.5f, 0.29f}, {1.5f, 1.7f}, {0.1f, 0.1f, 0.1f, 0.1f}, 1, 1, "top", 0.079f, {1, 1, 1, 1}, "center",
         "top", "axis_y", false, "center", "middle"},
        {207, {1.5f, 1.2f}, {2.35f, 1.2f}, {0.1f, 0.1f, 0.1f, 0.1f}, 1, 1, "right", 0.079f, {1, 1, 1, 1},
         "center", "top", "axis_y", false, "center", "middle"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const InfoPanelStyle* s = InfoPanelStyle::find(row.type);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->type, row.type);
        for (int i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(s->size[i], row.size[i]);
            EXPECT_FLOAT_EQ(s->sizeMax[i], row.sizeMax[i]);
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(s->border[i], row.border[i]);
            EXPECT_FLOAT_EQ(s->fontColor[i], row.fontColor[i]);
        }
        EXPECT_EQ(s->textCount, row.texts);
        EXPECT_EQ(s->imageCount, row.images);
        EXPECT_EQ(s->textToImage, row.textToImage);
        EXPECT_FLOAT_EQ(s->fontSize, row.fontSize);
        EXPECT_EQ(s->textAlignH, row.alignH);
        EXPECT_EQ(s->textAlignV, row.alignV);
        EXPECT_EQ(s->autoRotateMode, row.rotate);
        EXPECT_EQ(s->drawBackface, row.backface);
        EXPECT_EQ(s->anchorH, row.anchorH);
        EXPECT_EQ(s->anchorV, row.anchorV);
    }
    // The low 8 bits pick the style.
    EXPECT_EQ(InfoPanelStyle::find(203 + 256), InfoPanelStyle::find(203));
    // Holds only as long as no sheet adds a type whose low byte is 199.
    EXPECT_EQ(InfoPanelStyle::find(199), nullptr);
}

TEST(InfoPanelStyle, StringsBecomeCodes) {
    struct Case {
        const char* value;
        uint8_t horizontal, vertical, textToImage;
    };
    // Every word goes through all three functions, so a row also shows what a word foreign to an
    // axis gives: 1 (center) for horizontal, 0 (top) for vertical, 4 (the code of "none") for
    // textToImage. Matching is case-sensitive, so "Left" ends as 1 and not 0. For textToImage,
    // "left" and "bottom" have no code of their own and also give 4.
    const Case cases[] = {
        {"left", 0, 0, 4},  {"right", 2, 0, 5}, {"center", 1, 0, 4}, {"Left", 1, 0, 4}, {"middle", 1, 1, 4},
        {"bottom", 1, 2, 4}, {"top", 1, 0, 1},  {"none", 1, 0, 4},   {"", 1, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(InfoPanelStyle::horizontalCode(c.value), c.horizontal);
        EXPECT_EQ(InfoPanelStyle::verticalCode(c.value), c.vertical);
        EXPECT_EQ(InfoPanelStyle::textToImageCode(c.value), c.textToImage);
    }
}

TEST(InfoPanelStyle, FirstDefinitionOfATypeWins) {
    loadBuiltIn();
    // Taken after the built-in load, so that the difference counts only what the sheet below adds,
    // whatever other tests have put in the table.
    const size_t before = InfoPanelStyle::count();
    // A repeated type is dropped without counting as an error, so the sheet still returns true
    // although only one of its four elements goes in.
    EXPECT_TRUE(InfoPanelStyle::insertSheet(R"({"styles": [
        {"type": 150, "size": [1, 2], "border": [0, 0, 0, 0], "autoRotateMode": "none", "fontSize": 0.5},
        {"type": 150, "size": [3, 4], "border": [0, 0, 0, 0], "autoRotateMode": "none", "fontSize": 0.7},
        {"type": 201, "size": [9, 9], "border": [0, 0, 0, 0], "autoRotateMode": "none"},
        {"type": 406.9, "size": [5, 5], "border": [1, 1, 1, 1], "autoRotateMode": "none"}]})"));
    EXPECT_EQ(InfoPanelStyle::count(), before + 1) << "406.9 truncates to 406, whose low byte 150 is taken";
    const InfoPanelStyle* first = InfoPanelStyle::find(150);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->size[1], 2.0f);
    EXPECT_FLOAT_EQ(first->fontSize, 0.5f);
    EXPECT_FLOAT_EQ(InfoPanelStyle::find(201)->size[0], 0.26f) << "the built-in 201 stays";
}

TEST(InfoPanelStyle, BadElementsAreSkippedWithAClearError) {
    struct Case {
        const char* sheet;
        const char* error;
    };
    // Each sheet breaks one rule: a wrong kind of value, a missing key, an array that is too
    // short, or a document without a style list. The one-number size is reported as "but is array"
    // because the message names the JSON kind, not the length. The line break inside the 163 sheet
    // is ordinary JSON whitespace.
    const Case cases[] = {
        {R"({"styles": [{"type": "x", "size": [1, 1], "border": [0, 0, 0, 0], "autoRotateMode": "none"}]})",
         "type must be number, but is string"},
        {R"({"styles": [{"type": 160, "border": [0, 0, 0, 0], "autoRotateMode": "none"}]})", "missing key : size"},
        {R"({"styles": [{"type": 161, "size": [1], "border": [0, 0, 0, 0], "autoRotateMode": "none"}]})",
         "size must be array of numbers, but is array"},
        {R"({"styles": [{"type": 162, "size": [1, 1], "border": [0, 0, 0, 0], "autoRotateMode": 3}]})",
         "autoRotateMode must be string, but is number"},
        {R"({"styles": [{"type": 163, "size": [1, 1], "border": [0, 0, 0, 0], "autoRotateMode": "none",
            "drawBackface": "yes"}]})",
         "drawBackface must be boolean, but is string"},
        {R"({"styles": 4})", "invalid style sheet"},
        {"not json", "invalid style sheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        // A new log for each sheet keeps the message of an earlier case from satisfying this one,
        // as all of them share the same prefix.
        CapturedLog log;
        EXPECT_FALSE(InfoPanelStyle::insertSheet(c.sheet));
        EXPECT_TRUE(log.saw("[FATAL] InfoPanel::loadStyles() -> ")) << c.error;
        EXPECT_TRUE(log.saw(c.error));
    }
    // A rejected element must leave no half-filled style behind; 160 to 163 are the types the
    // sheets above tried to add.
    for (int type = 160; type <= 163; ++type) {
        EXPECT_EQ(InfoPanelStyle::find(type), nullptr);
    }
    // The good element after a bad one still goes in.
    EXPECT_FALSE(InfoPanelStyle::insertSheet(R"({"styles": [{"type": true},
        {"type": 170, "size": [1, 1], "border": [0, 0, 0, 0], "autoRotateMode": "none", "textCount": -3}]})"));
    // False therefore means that at least one element was skipped, not that nothing was inserted.
    ASSERT_NE(InfoPanelStyle::find(170), nullptr);
    EXPECT_EQ(InfoPanelStyle::find(170)->textCount, 0) << "a negative count is no slot";
}

TEST(InfoPanelStyle, NumbersPastTheIntegersAreCheckedNotCast) {
    // Counts past any int saturate and are then held to what a panel lays out, like any large count.
    const struct {
        // Counts end between 0 and 64. The values are picked so that a wrapping cast would show:
        // 18446744073709551615 is 2^64 - 1 and would become -1, hence 0 instead of 64, and
        // 2147483648 is 2^31, which as a 32-bit int is negative and would also end as 0. The
        // fraction in 3.9 is cut off, not rounded.
        int type;
        const char* counts;
        int texts, images;
    } cases[] = {
        {171, R"("textCount": 1e10, "imageCount": -1e10)", 64, 0},
        {172, R"("textCount": 18446744073709551615, "imageCount": 9223372036854775807)", 64, 64},
        {173, R"("textCount": -9223372036854775808, "imageCount": 2147483648)", 0, 64},
        {174, R"("textCount": 1e300, "imageCount": 3.9)", 64, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counts);
        // The counts are spliced in as raw JSON text, so the parser sees the digits exactly as
        // written and no C++ literal narrows them first.
        const std::string sheet = R"({"styles": [{"type": )" + std::to_string(c.type) +
                                  R"(, "size": [1, 1], "border": [0, 0, 0, 0], "autoRotateMode": "none", )" + c.counts +
                                  "}]}";
        EXPECT_TRUE(InfoPanelStyle::insertSheet(sheet));
        const InfoPanelStyle* s = InfoPanelStyle::find(c.type);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->textCount, c.texts);
        EXPECT_EQ(s->imageCount, c.images);
    }
    // A type number with no 64-bit integer part names no type: the element is skipped.
    for (const char* type : {"1e20", "-1e300", "9.3e18"}) {
        // 9.3e18 lies just past 2^63, about 9.22e18, so it tests the edge of the range, while the
        // other two are far outside it.
        SCOPED_TRACE(type);
        CapturedLog log;
        const std::string sheet = std::string(R"({"styles": [{"type": )") + type +
                                  R"(, "size": [1, 1], "border": [0, 0, 0, 0], "autoRotateMode": "none"}]})";
        EXPECT_FALSE(InfoPanelStyle::insertSheet(sheet));
        EXPECT_TRUE(log.saw("[FATAL] InfoPanel::loadStyles() -> style 0 skipped : type out of range"));
        // The integer values of all three are multiples of 256, so a cast that wrapped would have
        // filed the style under type 0.
        EXPECT_EQ(InfoPanelStyle::find(0), nullptr);
    }
}

TEST(InfoPanelStyle, LoadStylesRegistersTheEightFrames) {
    loadBuiltIn();
    InfoPanelSharedData* shared = InfoPanelSharedData::get(sharedContext());
    // Indexed by id - 200: the five types 200 to 204 each have their own number, and 205 to 207
    // share 6.
    const int textureTypes[] = {1, 2, 3, 4, 5, 6, 6, 6};
    for (int id = 200; id <= 207; ++id) {
        const InfoPanelSharedData::FrameImage* frame = shared->findFrame(id);
        ASSERT_NE(frame, nullptr) << id;
        EXPECT_EQ(frame->textureType, textureTypes[id - 200]);
        EXPECT_GT(frame->size, 0u);
    }
    // Compares addresses, not bytes: both types point at the same image data even though their
    // texture types differ, 2 and 6.
    EXPECT_EQ(shared->findFrame(201)->data, shared->findFrame(207)->data) << "one nine-slice image";
    // A second load keeps every frame as it was.
    const uint8_t* data = shared->findFrame(203)->data;
    loadBuiltIn();
    EXPECT_EQ(shared->findFrame(203)->data, data);
    // The shared context is used by other tests too, so a test that registers an extra frame
    // there, such as 150, has to unregister it or this count becomes nine.
    EXPECT_EQ(shared->frameImages.size(), 8u);
}
