// Holders: formats from schema texts, borrowed template formats, defaults, reading and ordered writing.
#include "studio/schema/DocumentHolder.h"

#include "studio/schema/DocumentTemplateRegistry.h"
#include "studio/schema/DocumentableFormatBase.h"
#include "studio/schema/SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Tulm::Studio::IntegrationUI;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Empty types whose type_info serves as a key in the registry. NeverRegistered must not be used by
// another test, because one test relies on finding no holder for it at first.
struct PoiConfig {};
struct NeverRegistered {};

} // namespace

TEST(DocumentHolder, PoiConfigurationDefaultsAndReading) {
    // loadTemplate() and resetValue() return the holder, so the chain ends with the registry's own
    // one, as the find() below confirms. It is not the test's to delete.
    DocumentHolder* poi = DocumentTemplateRegistry::get(typeid(PoiConfig))
                              ->loadTemplate(schematest::kPoiSchema, std::strlen(schematest::kPoiSchema))
                              ->resetValue();
    EXPECT_EQ(DocumentTemplateRegistry::find(typeid(PoiConfig)), poi);
    EXPECT_EQ(schematest::describe(poi->value), "[f:3.000000,f:7.000000,f:1.800000,f:0.660000,b:1,]");

    DocumentHolder holder;
    // The holder shares the template's format without taking it over, so the template has to
    // outlive this use.
    holder.borrow(*poi);
    holder.fromJsonText(R"({"actionRange": 5, "renderingRange": 9.5, "baseHeight": 0, "isSemantic": false})");
    // scale is missing from the text and gets its default 0.66. The 0 for baseHeight is a value
    // like others and is kept, not taken for a missing one.
    EXPECT_EQ(schematest::describe(holder.value), "[f:5.000000,f:9.500000,f:0.000000,f:0.660000,b:0,]");
}

// find() just looks and returns null for an unknown type, while get() makes a holder on first use
// and returns the same one afterwards. A holder made this way has no format until a template is
// loaded.
TEST(DocumentHolder, RegistryMakesAndKeepsEmptyHolders) {
    EXPECT_EQ(DocumentTemplateRegistry::find(typeid(NeverRegistered)), nullptr);
    DocumentHolder* empty = DocumentTemplateRegistry::get(typeid(NeverRegistered));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->format, nullptr);
    EXPECT_EQ(DocumentTemplateRegistry::find(typeid(NeverRegistered)), empty);
    EXPECT_EQ(DocumentTemplateRegistry::get(typeid(NeverRegistered)), empty);
}

TEST(DocumentHolder, BorrowedFormatSurvivesSetFormat) {
    DocumentHolder templ;
    templ.loadFormat(std::string(schematest::kPoiSchema));
    templ.resetValue();
    DocumentHolder holder;
    holder.borrow(templ);
    EXPECT_EQ(holder.format, templ.format);
    EXPECT_TRUE(holder.borrowed());
    holder.setFormat(ordered_json::parse(R"({"other": 1})"));
    EXPECT_FALSE(holder.borrowed());
    // The old value was built for the old format, so it goes with it; there is no value until
    // resetValue() makes one.
    EXPECT_EQ(holder.value, nullptr);
    ASSERT_NE(holder.format, templ.format);
    // The template's format still reads and writes.
    json out;
    // This would read freed memory if setFormat() had deleted the format it had merely borrowed.
    templ.toJson(out);
    EXPECT_EQ(out.size(), 5u);
    holder.resetValue();
    // Writing adds to an object that is already there, so the template's five keys would otherwise
    // stay in the result.
    out = json();
    holder.toJson(out);
    EXPECT_EQ(out.dump(), R"({"other":1})");
}

// loadFormat() reports whether the text was JSON, not whether a format came out of it: an array at
// the top level returns true and leaves format null. Callers that need a format must check the
// pointer as well.
TEST(DocumentHolder, TextsThatAreNotSchemasOrDocuments) {
    schematest::LogCapture log;
    DocumentHolder holder;
    ASSERT_TRUE(holder.loadFormat(std::string(schematest::kPoiSchema)));
    holder.resetValue();
    DocumentableFormatBase* format = holder.format;

    // Not JSON: nothing changes.
    EXPECT_FALSE(holder.loadFormat(std::string("{\"a\": ")));
    // JSON has no comments, so this stream fails on its first line even though a valid object
    // follows.
    std::istringstream broken("// comment\n{}");
    EXPECT_FALSE(holder.loadFormat(broken));
    EXPECT_EQ(holder.format, format);
    holder.fromJsonText(std::string("{\"scale\": "));
    EXPECT_EQ(schematest::describe(holder.value), "[f:3.000000,f:7.000000,f:1.800000,f:0.660000,b:1,]");
    EXPECT_TRUE(log.contains("DocumentHolder::loadFormat() -> not a JSON text"));

    // JSON whose top level is no object: no format, then no value.
    EXPECT_TRUE(holder.loadFormat(std::string("[{\"a\": 1}]")));
    EXPECT_EQ(holder.format, nullptr);
    EXPECT_EQ(holder.value, nullptr);
    // Without a format the calls that make, fill or draw a value do nothing and do not crash.
    holder.resetValue();
    EXPECT_EQ(holder.value, nullptr);
    holder.fromJsonText(std::string("{}"));
    EXPECT_EQ(holder.value, nullptr);
    EXPECT_FALSE(holder.render());
    // makeFormat() returns null both for a text that is not JSON and for JSON that is no object,
    // so the two cannot be told apart from its result.
    EXPECT_EQ(DocumentHolder::makeFormat(std::string("3")), nullptr);
    EXPECT_EQ(DocumentHolder::makeFormat(std::string("{")), nullptr);
    // The result is a raw pointer that the caller owns.
    std::unique_ptr<DocumentableFormatBase> made(DocumentHolder::makeFormat(std::string("{\"a\": true}")));
    EXPECT_TRUE(made && made->isObject());
}

// scale keeps its second place and just changes its value, the missing keys follow in the schema's
// order, and name and id, which the schema does not know, are left alone. The long digits are
// floats widened to double: 0.66f prints as 0.6600000262260437.
TEST(DocumentHolder, OrderedWritingAppendsAfterExistingKeys) {
    DocumentHolder holder;
    holder.loadFormat(std::string(schematest::kPoiSchema));
    holder.resetValue();
    ordered_json config = ordered_json::parse(R"({"name": "poi", "scale": 5, "id": 3})");
    holder.toJson(config);
    EXPECT_EQ(config.dump(), R"({"name":"poi","scale":0.6600000262260437,"id":3,"actionRange":3.0,)"
                             R"("renderingRange":7.0,"baseHeight":1.7999999523162842,"isSemantic":true})");
}

// A configuration as a project file stores it: the document's keys beside the configuration's own. One member of
// the wrong kind and one short array take their defaults; the rest is read.
TEST(DocumentHolder, AStoredConfigurationWithBadMembersStillLoads) {
    // The bad members are interval, a text where a number belongs, and scale with one component of
    // three. type and uuid beside the groups belong to the configuration and have no field in the
    // schema.
    const char* project = R"({"meta": {"client": "0.1.0"}, "configs": [{"type": "indicator", "uuid": "u1",
        "generation": {"interval": "wide", "type": 4, "name": "manual"},
        "ground": {"models": [{"name": "n", "asset": "Contents/a.glb", "scale": [2], "backgroundColor": [1, 2, 3]}]},
        "nextstep": {"steps": [{"name": "left", "distance": 2, "kind": 2}]}}]})";
    schematest::LogCapture log;
    DocumentHolder holder;
    ASSERT_TRUE(holder.loadFormat(std::string(schematest::kIndicatorSchema)));
    const json file = json::parse(project);
    holder.fromJson(file["configs"][0]);
    // interval falls back to 2.5 and scale to 1 1 1. The three colour components are read as 1/255
    // = 0.003922 and so on, and the missing fourth keeps its default, 230/255 = 0.901961.
    EXPECT_EQ(schematest::describe(holder.value),
              "[[d:2.500000,i:4,s:manual,],"
              "[[[s:n,s:Contents/a.glb,f3:1.000000 1.000000 1.000000 ,"
              "f4:0.003922 0.007843 0.011765 0.901961 ,],],],"
              "[[[s:left,f:2.000000,i:2,],],],]");
    EXPECT_TRUE(log.contains("DocumentableFormatDouble::fromJson() -> a number expected for interval"));
    EXPECT_TRUE(log.contains("DocumentableFormatFloat3::fromJson() -> an array of numbers expected for scale"));

    // Written back and read again: the same tree.
    ordered_json out;
    holder.toJson(out);
    DocumentHolder again;
    again.loadFormat(std::string(schematest::kIndicatorSchema));
    // Goes through the text, so the round trip also covers what dump() and parsing do to the
    // numbers.
    again.fromJsonText(out.dump());
    EXPECT_EQ(schematest::describe(again.value), schematest::describe(holder.value));
}

TEST(DocumentHolder, WriteThenReadGivesAnEqualTree) {
    DocumentHolder holder;
    holder.loadFormat(std::string(schematest::kIndicatorSchema));
    holder.resetValue();
    json out;
    holder.toJson(out);
    DocumentHolder again;
    again.loadFormat(std::string(schematest::kIndicatorSchema));
    again.fromJson(out);
    EXPECT_EQ(schematest::describe(again.value), schematest::describe(holder.value));
    json twice;
    again.toJson(twice);
    // Comparing the JSON as well is stricter than comparing descriptions, which round to six
    // decimals.
    EXPECT_EQ(twice, out);
    EXPECT_EQ(out["ground"]["models"].size(), 2u);
    EXPECT_EQ(out["nextstep"]["steps"][0]["kind"], 1); // the enum's default entry
    // A colour given as 0 to 255 in the schema is written in that form again, not as the fractions
    // the value holds.
    EXPECT_EQ(out["ground"]["models"][0]["backgroundColor"].dump(), "[0,166,255,230]");
}
