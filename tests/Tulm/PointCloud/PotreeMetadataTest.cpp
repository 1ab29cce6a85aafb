// The metadata document of a Potree set and the point layout its attributes give.
#include "PointCloudTestSupport.h"
#include "PotreeTestSupport.h"

#include "Tulm/PointCloud/detail/PotreeAttributeLayout.h"
#include "Tulm/PointCloud/detail/PotreeMetadata.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using potreetest::attribute;
using pointcloudtest::LogCapture;
namespace AttributeKind = Tulm::Potree::AttributeKind;
using Tulm::Potree::AttributeLayout;
using Tulm::Potree::Metadata;

// The values differ from the defaults of potreetest::Set, so a field that were skipped or mixed up
// with another would show. The writer fixes the rest itself: version "2.0", stepSize 4, scale
// 0.001 on each axis, and the attributes position and rgb.
TEST(PotreeMetadata, ReadsEveryValueOfTheDocument) {
    potreetest::Set set;
    set.min = {90.0, 91.0, 92.0};
    set.max = {190.0, 191.0, 192.0};
    set.offset = {100.0, 100.0, 100.0};
    set.spacing = 0.75;
    set.depth = 7;
    LogCapture log;
    const auto m = Metadata::parse(set.metadata(44, 1234), "test");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->version, "2.0");
    EXPECT_EQ(m->points, 1234u);
    EXPECT_EQ(m->firstChunkSize, 44);
    EXPECT_EQ(m->stepSize, 4);
    EXPECT_EQ(m->depth, 7);
    EXPECT_EQ(m->offset, filament::math::double3(100.0));
    EXPECT_EQ(m->scale, filament::math::double3(0.001));
    EXPECT_EQ(m->spacing, 0.75);
    // Exact comparison works because the writer prints doubles with 17 significant digits, enough
    // for each one to read back as the same value.
    EXPECT_EQ(m->boxMin, set.min);
    EXPECT_EQ(m->boxMax, set.max);
    ASSERT_EQ(m->attributes.size(), 2u);
    EXPECT_EQ(m->attributes[0].name, "position");
    EXPECT_EQ(m->attributes[0].numElements, 3);
    EXPECT_EQ(m->attributes[1].type, "uint16");
    // One-element bounds read as (v, NaN, NaN).
    const std::string text = R"({"version": "2.0", "name": "", "description": "", "points": 1, "projection": "",
        "hierarchy": {"firstChunkSize": 22, "stepSize": 4, "depth": 1}, "offset": [0, 0, 0], "scale": [1, 1, 1],
        "spacing": 1, "boundingBox": {"min": [0, 0, 0], "max": [1, 1, 1]}, "encoding": "DEFAULT", "attributes": [
        {"name": "intensity", "description": "", "size": 2, "numElements": 1, "elementSize": 2, "type": "uint16",
         "min": [0], "max": [7]}]})";
    const auto one = Metadata::parse(text, "one");
    ASSERT_TRUE(one.has_value());
    // The document gives [0] and [7] here, so only x comes from the text; the NaN in y and z tells
    // a bound that was not given from a real 0.
    EXPECT_EQ(one->attributes[0].min.x, 0.0);
    EXPECT_TRUE(std::isnan(one->attributes[0].min.y));
    EXPECT_TRUE(std::isnan(one->attributes[0].max.z));
    // Without "attributes" a set has none.
    const std::string bare = text.substr(0, text.find(", \"attributes\"")) + "}";
    // The cut starts at the comma before the key, and the added brace closes the outer object, so
    // the text stays valid JSON and differs only in lacking the list.
    ASSERT_TRUE(Metadata::parse(bare, "bare").has_value());
    EXPECT_TRUE(Metadata::parse(bare, "bare")->attributes.empty());
}

TEST(PotreeMetadata, DocumentsThatCannotBeReadSaySo) {
    potreetest::Set brotli;
    brotli.encoding = "BROTLI";
    const std::string text = potreetest::Set().metadata(22);
    // Renames the key instead of removing its value, so the document stays well-formed JSON and
    // only the lookup of that name can fail. The first quoted occurrence is changed: for
    // "numElements" that is the position attribute's. A key that does not occur would make replace
    // throw, as find then gives npos.
    const auto without = [&](const std::string& key) {
        std::string t = text;
        const size_t at = t.find("\"" + key + "\"");
        t.replace(at, key.size() + 2, "\"x" + key + "\"");
        return t;
    };
    // These brackets are never closed either, yet the case below expects the message about depth.
    const std::string deep(200, '[');
    std::string numberVersion = text;
    // The five characters replaced include the quotes, which turns the string "2.0" into the
    // number 2: the key is there, but its value has the wrong kind.
    numberVersion.replace(numberVersion.find("\"2.0\""), 5, "2");
    const struct {
        std::string document;
        const char* message;
    } cases[] = {
        {brotli.metadata(22), "unsupported encoding \"BROTLI\""},
        {"{ not json", "not a JSON object"},
        {"[1, 2]", "not a JSON object"},
        {deep, "nested deeper than"},
        {without("spacing"), "\"spacing\" is missing"},
        {without("firstChunkSize"), "\"firstChunkSize\" is missing"},
        {without("numElements"), "\"numElements\" is missing"},
        {numberVersion, "\"version\" is missing or of another kind"},
        {R"({"version": "2.0", "name": "", "description": "", "points": 1, "projection": "",
            "hierarchy": {"firstChunkSize": 22, "stepSize": 4, "depth": 1}, "offset": [0, 0, 0],
            "scale": [1, 1], "spacing": 1, "boundingBox": {"min": [0, 0, 0], "max": [1, 1, 1]},
            "encoding": "DEFAULT"})",
         "not three finite numbers"},
    };
    for (const auto& c : cases) {
        // A capture of its own for each case keeps the message of an earlier document from
        // satisfying a later check.
        LogCapture log;
        EXPECT_FALSE(Metadata::parse(c.document, "doc").has_value()) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
        // The prefix names Load() although parse() is called directly here; both entry points
        // report under it.
        EXPECT_TRUE(log.contains("[FATAL] Metadata::Load() -> ")) << c.message;
    }
    LogCapture log;
    EXPECT_FALSE(Metadata::Load("/nonexistent/set").has_value());
    EXPECT_TRUE(log.contains("Metadata::Load() -> failed to open file : /nonexistent/set"));
}

TEST(PotreeAttributeLayout, AttributesFollowOneAnotherInTheirOrder) {
    const auto layout = AttributeLayout::build(
        {attribute("position", "int32", 3), attribute("intensity", "uint16", 1), attribute("rgb", "uint16", 3)});
    EXPECT_TRUE(layout.valid);
    // Three int32 take 12 bytes, one uint16 takes 2 and three uint16 take 6: 20 in all, with no
    // padding between them.
    EXPECT_EQ(layout.bytesPerPoint, 20u);
    // Kinds are bits that are joined for the whole layout; the intensity attribute has the bit 8.
    EXPECT_EQ(layout.kinds, AttributeKind::POSITION | AttributeKind::COLOR | 8u);
    EXPECT_EQ(layout.find(AttributeKind::POSITION)->offset, 0u);
    EXPECT_EQ(layout.find(8)->offset, 12u);
    EXPECT_EQ(layout.find(AttributeKind::COLOR)->offset, 14u);
    EXPECT_EQ(layout.find(AttributeKind::COLOR)->byteSize, 6u);

    // An unknown type takes eight bytes an element; unknown names have kind 0.
    const auto unknown = AttributeLayout::build({attribute("mystery", "float128", 2), attribute("rgba", "uint16", 4)});
    // Two elements of the unknown type take 2 * 8 = 16 bytes, which is where rgba then starts; its
    // four uint16 bring the point to 24.
    EXPECT_EQ(unknown.find(0)->byteSize, 16u);
    EXPECT_EQ(unknown.find(AttributeKind::COLOR)->offset, 16u);
    EXPECT_EQ(unknown.bytesPerPoint, 24u);

    // Of two attributes of one kind the first stays, at the offset of the second.
    const auto twice = AttributeLayout::build(
        {attribute("intensity", "uint16", 1), attribute("return number", "uint8", 1), attribute("x", "int64", 1)});
    // Both intensity and return number have kind 8. Intensity fills bytes 0 and 1 and return
    // number follows at 2, so the entry found has the name and size of the first with offset 2.
    EXPECT_EQ(twice.find(8)->name, "intensity");
    EXPECT_EQ(twice.find(8)->byteSize, 2u);
    EXPECT_EQ(twice.find(8)->offset, 2u);
    // An attribute without an entry of its own still takes its place in the record: 2 + 1 + 8 =
    // 11.
    EXPECT_EQ(twice.bytesPerPoint, 11u);

    // Sizes that do not add up make no layout to read by.
    EXPECT_FALSE(AttributeLayout::build({attribute("position", "int32", -3)}).valid);
}

} // namespace
