// Format trees from schemas: which field each member builds, and reading and writing documents through them.
#include "studio/schema/DocumentableFormatArray.h"
#include "studio/schema/DocumentableFormatColor.h"
#include "studio/schema/DocumentableFormatEnum.h"
#include "studio/schema/DocumentableFormatFile.h"
#include "studio/schema/DocumentableFormatObject.h"
#include "studio/schema/DocumentableFormatScalar.h"

#include "studio/schema/SchemaTestSupport.h"

#include <gtest/gtest.h>

using namespace Tulm::Studio::IntegrationUI;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Wraps the raw pointer from the static build(), which the caller owns; it is null when the member
// makes no field. Parsing as ordered_json keeps members in the order they are written, and with it
// the order of an object's children.
std::unique_ptr<DocumentableFormatBase> build(const char* key, const char* value) {
    return std::unique_ptr<DocumentableFormatBase>(DocumentableFormatBase::build(key, ordered_json::parse(value)));
}

// Names a field's class by asking the is...() tests in the order of the kinds list and taking the
// first that agrees. A null field gives none, and a field no test accepts gives a question mark.
std::string kindOf(const DocumentableFormatBase* f) {
    if (!f) {
        return "none";
    }
// For K = Float this becomes if (f->isFloat()) return "Float"; so a kind added to the list is
// covered without a change here.
#define KIND(K)                                                                                                        \
    if (f->is##K()) {                                                                                                  \
        return #K;                                                                                                     \
    }
    VELMORA_DOCUMENTABLE_KINDS(KIND)
#undef KIND
    return "?";
}

} // namespace

TEST(DocumentableFormat, MembersBuildTheirFields) {
    // The type after ## is a wish that the value can overrule: name##int with a text still makes a
    // String, and v##object with two numbers a Double2, while count##string with a number makes
    // nothing. For arrays without a type both name and numbers count. position is a Double3 with
    // [0, 0, 1] but a Color with [0, 2, 0], and lineColor is a Color with the very numbers that
    // left position a Double3.
    const struct Case {
        const char* key;
        const char* value;
        const char* kind;
    } cases[] = {
        {"actionRange", "3.0", "Float"},
        {"count", "3", "Int"},
        {"count", "18446744073709551615", "none"}, // no int can hold it
        {"count##double", "3", "Double"},
        {"count##int", "3.9", "Int"},
        {"type##int", "true", "Bool"},
        {"count##string", "3", "none"},
        {"count##float3", "3", "none"},
        {"name", "\"x\"", "String"},
        {"name##file", "\"x\"", "File"},
        {"name##int", "\"x\"", "String"},
        {"//comment", "3", "none"},
        {"//comment", "{\"a\": 1}", "none"},
        {"nothing", "null", "none"},
        {"m##mat4d", "[1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]", "none"},
        {"v##float2", "[1, 2, 3]", "Float2"},
        {"v##float3", "[1, 2]", "none"}, // too short for its type
        {"v##double2", "[1, 2]", "Double2"},
        {"v##double3", "[1, 2, 3]", "Double3"},
        {"v##float4", "[1, 2, 3, 4]", "Float4"},
        {"v##object", "[1, 2]", "Double2"},
        {"offset", "[1, 2]", "Double2"},
        {"offset", "[1, 2, 3, 4, 5]", "none"},
        {"tags", "[\"a\", \"b\"]", "none"},
        {"mixed", "[1, \"b\"]", "none"},
        {"empty", "[]", "none"},
        {"position", "[0, 0, 1]", "Double3"},
        {"tintRGB", "[0, 0, 1]", "Color"},
        {"lineColor", "[0, 0, 1]", "Color"},
        {"position", "[0, 2, 0]", "Color"},
        {"position", "[0.0, 0.7, -5.0]", "Double3"},
        {"quad", "[0, 0, 0, 1]", "Color"},
        {"c##color", "[1, 1]", "none"}, // a colour needs three components
        {"c##color", "[0, 0, 0, 0, 0]", "Color"},
        {"e##enum", "[[\"A\", 0], [\"B\", 1]]", "Enum"},
        {"e##enum", "[[\"A\"], [\"B\", 1]]", "none"},
        {"e##enum", "[0, 1]", "none"},
        {"group", "{\"a\": 1}", "Object"},
        {"list", "[{\"a\": 1}]", "Array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        schematest::LogCapture log;
        // The temporary field lives until the end of the statement, and kindOf() returns a string
        // of its own, so nothing dangles.
        EXPECT_EQ(kindOf(build(c.key, c.value).get()), c.kind);
    }
}

TEST(DocumentableFormat, FieldsTakeNameLabelAttributesAndDefaults) {
    // The key is taken apart at its marks: the name up to ##, the type up to %, then the options.
    // Only the name remains in the field, and the bar between the filters becomes a comma.
    auto file = build("asset##file%filters:gltf|glb;", "\"Contents/Indicator/NextStep_Arrow.glb\"");
    ASSERT_TRUE(file && file->isFile());
    EXPECT_EQ(file->name, "asset");
    EXPECT_EQ(file->asFile()->filters, "gltf,glb;");
    EXPECT_EQ(file->asFile()->defaultValue, "Contents/Indicator/NextStep_Arrow.glb");

    auto type = build("type$$!r", "0");
    ASSERT_TRUE(type && type->isInt());
    // Attributes are bits: !r sets 0x2 here and !a sets 0x4 below, so a field can carry several at
    // once.
    EXPECT_EQ(type->attributes, 0x2u);
    auto models = build("models$$!a", "[{\"name\": \"a\"}]");
    ASSERT_TRUE(models && models->isArray());
    EXPECT_EQ(models->attributes, 0x4u);
    // Without a label in the key, one is made from the name by splitting it at capitals and
    // raising the first letter. A label after @ is taken letter for letter, with its spaces.
    EXPECT_EQ(build("renderingRange", "7.0")->label, "Rendering Range");
    EXPECT_EQ(build("range@ max Range ", "7.0")->label, " max Range ");
    // The fraction is cut off towards zero; rounding down would have given -4.
    EXPECT_EQ(build("count##int", "-3.9")->asInt()->defaultValue, -3);

    auto background = build("backgroundColor", "[0, 166, 255, 230]");
    // Points into background, which must stay alive while color is used.
    const DocumentableFormatColor* color = background->asColor();
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->count, 4);
    // Components above 1 mark the colour as 0 to 255. It is held as fractions all the same:
    // 166/255 is 0.651 and 230/255 is 0.902. The flag is kept so that writing can return to the
    // original scale.
    EXPECT_FALSE(color->normalized);
    EXPECT_NEAR(color->defaultColor[0], 0.0f, 1e-6);
    EXPECT_NEAR(color->defaultColor[1], 0.651f, 1e-3);
    EXPECT_NEAR(color->defaultColor[2], 1.0f, 1e-6);
    EXPECT_NEAR(color->defaultColor[3], 0.902f, 1e-3);
    auto rgb = build("rgb", "[0.5, 0.25, 1]");
    EXPECT_TRUE(rgb->asColor()->normalized);
    EXPECT_EQ(rgb->asColor()->count, 3);
    // Three components leave the alpha at 1, fully opaque.
    EXPECT_EQ(rgb->asColor()->defaultColor[3], 1.0f);

    // Clones are of the same class and still draw and read.
    std::unique_ptr<DocumentableFormatBase> copy(type->clone());
    EXPECT_TRUE(copy->isInt());
    EXPECT_FALSE(copy->isFloat());
    EXPECT_EQ(copy->attributes, 0x2u);
    std::unique_ptr<DocumentableFormatBase> fileCopy(file->clone());
    // The clone carries the class's own members too, not just those of the base.
    EXPECT_EQ(fileCopy->asFile()->filters, "gltf,glb;");
}

TEST(DocumentableFormat, ArrayDefaultsSkipTheTemplateElement) {
    // The //template key marks the first element as a pattern: it supplies the element's fields
    // and their defaults but is not a default element itself. So a, which has no scale, gets 1.5
    // from it, and unknown, which the pattern lacks, is dropped.
    auto withTemplate = build("models", R"([{"//template": 0, "name": "model", "scale": 1.5},
                                            {"name": "a"}, {"name": "b", "scale": 2.0, "unknown": 1}])");
    // Without the mark the first element is pattern and default at once, which gives three
    // defaults instead of two. The last one has no name and takes model from the pattern.
    auto withoutTemplate = build("models", R"([{"name": "model", "scale": 1.5}, {"name": "a"}, {"scale": 2.0}])");
    const DocumentableFormatArray* a = withTemplate->asArray();
    ASSERT_TRUE(a && a->element->isObject());
    // Two children and not three, since a key that starts with // builds no field.
    EXPECT_EQ(a->element->asObject()->children.size(), 2u);
    EXPECT_EQ(schematest::describe(a->defaults), "[[s:a,f:1.500000,],[s:b,f:2.000000,],]");
    EXPECT_EQ(schematest::describe(withoutTemplate->asArray()->defaults),
              "[[s:model,f:1.500000,],[s:a,f:1.500000,],[s:model,f:2.000000,],]");
}

TEST(DocumentableFormat, ReadsDocuments) {
    schematest::LogCapture log;
    std::unique_ptr<DocumentableFormatBase> root(DocumentableFormatBase::build("", schematest::schemaOf(
        R"({"range": 3.0, "count": 2, "flag": false, "name": "n", "at": [1, 2],
            "tint": [0, 166, 255, 230], "kind##enum": [["A", 0], ["B", 1], ["C", 2]]})")));
    // A document and the tree it should give. The second case shows what is accepted in silence:
    // 5.9 is cut to 5, surplus components and unknown keys are ignored, and 1.0 matches the enum's
    // entry 1. 1e300 does not fit an int, so count keeps 2. A document that is no object at all
    // gives the plain defaults without a warning.
    struct Case {
        const char* document;
        const char* tree;
        bool warns;
    } cases[] = {
        {"{}", "[f:3.000000,i:2,b:0,s:n,d2:1.000000 2.000000 ,f4:0.000000 0.650980 1.000000 0.901961 ,i:0,]", false},
        {R"({"range": 4, "count": 5.9, "flag": true, "name": "m", "at": [3, 4, 5], "tint": [255, 0, 0, 255, 9, 9],
             "kind": 1.0, "other": 1})",
         "[f:4.000000,i:5,b:1,s:m,d2:3.000000 4.000000 ,f4:1.000000 0.000000 0.000000 1.000000 ,i:1,]", false},
        // An int field takes a boolean; an enum value no entry holds leaves the fresh value empty.
        {R"({"count": true, "kind": 7})",
         "[f:3.000000,i:1,b:0,s:n,d2:1.000000 2.000000 ,f4:0.000000 0.650980 1.000000 0.901961 ,void,]", false},
        // Wrong kinds and short arrays take the defaults, with a warning each.
        {R"({"range": "far", "count": null, "flag": 1, "name": 5, "at": [1], "tint": "red"})",
         "[f:3.000000,i:2,b:0,s:n,d2:1.000000 2.000000 ,f4:0.000000 0.650980 1.000000 0.901961 ,i:0,]", true},
        {R"({"count": 1e300, "at": [1, "2"], "tint": [1, "x", 3]})",
         "[f:3.000000,i:2,b:0,s:n,d2:1.000000 2.000000 ,f4:0.000000 0.650980 1.000000 0.901961 ,i:0,]", true},
        {"[1, 2]", "[f:3.000000,i:2,b:0,s:n,d2:1.000000 2.000000 ,f4:0.000000 0.650980 1.000000 0.901961 ,i:0,]",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        // The log runs through all the cases, so a warning is recognised by the count growing
        // during this one.
        const size_t before = log.count();
        const json document = json::parse(c.document);
        // Each case builds a new value, so nothing read by an earlier case shows up in a later
        // one.
        EXPECT_EQ(schematest::describe(root->makeValue(&document).get()), c.tree);
        EXPECT_EQ(log.count() > before, c.warns);
    }
    EXPECT_TRUE(log.contains("DocumentableFormatFloat::fromJson() -> a number or a boolean expected for range"));
}

TEST(DocumentableFormat, WritesDocuments) {
    // An enum entry can hold any JSON value, and default:2 selects the third, whose value is the
    // array [3]. many has five components, more than a colour can hold.
    std::unique_ptr<DocumentableFormatBase> root(DocumentableFormatBase::build("", schematest::schemaOf(
        R"({"scale": 0.85, "gray": [0.5, 0.5, 0.5, 1.0], "tint": [0, 166, 255, 230], "at": [1.5, 2],
            "kind##enum%default:2": [["A", "a"], ["B", {"b": 1}], ["C", [3]]], "many##color": [1, 2, 3, 4, 5],
            "n": 1})")));
    auto value = root->makeValue(nullptr);
    json out;
    root->toJson(out, value.get());
    // gray was given as fractions and is written as fractions, tint as whole numbers from 0 to
    // 255. many comes out as null. The keys are sorted because out is a plain json.
    EXPECT_EQ(out.dump(), R"({"at":[1.5,2.0],"gray":[0.5,0.5,0.5,1.0],"kind":[3],"many":null,"n":1,)"
                          R"("scale":0.8500000238418579,"tint":[0,166,255,230]})");
    const json back = out;
    // The null written for many must read back to the same tree as well.
    EXPECT_EQ(schematest::describe(root->makeValue(&back).get()), schematest::describe(value.get()));

    // A 0..255 component of 166/255 writes 166; out-of-range components keep their low eight bits.
    DocumentableFormatColor* tint = root->asObject()->children[2]->asColor();
    DocumentableValue v;
    v.set<std::array<float, 4>>({166.0f / 255.0f, 1.0f, -1.0f, 2.0f});
    json written;
    tint->toJson(written, &v);
    // 2.0 becomes 510, and 510 - 256 = 254. For -1.0 the result matches adding a half to -255 and
    // cutting towards zero, which gives -254, and -254 + 256 = 2.
    EXPECT_EQ(written.dump(), "[166,255,2,254]");
}

TEST(DocumentableFormat, ObjectAndArrayTargetsOfTheWrongKindWriteNothing) {
    schematest::LogCapture log;
    std::unique_ptr<DocumentableFormatBase> root(DocumentableFormatBase::build("", schematest::schemaOf(
        R"({"list": [{"a": 1}]})")));
    auto value = root->makeValue(nullptr);
    json number = 5;
    // A target that already holds something other than an object is refused and left as it was; a
    // null target, as in the tests above, is turned into an object.
    EXPECT_FALSE(root->toJson(number, value.get()));
    EXPECT_EQ(number, 5);
    json wrongList = {{"list", 5}};
    root->toJson(wrongList, value.get());
    EXPECT_EQ(wrongList.dump(), R"({"list":[{"a":1}]})"); // the member is cleared to null first
    // The root was built with an empty key, hence the two spaces where a name would stand.
    EXPECT_TRUE(log.contains("DocumentableFormatObject::toJson() -> the target of  is not an object"));
}
