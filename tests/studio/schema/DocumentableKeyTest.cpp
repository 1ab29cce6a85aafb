// Schema keys: name, label, type with options, attributes and comments.
#include "studio/schema/DocumentableKey.h"

#include <gtest/gtest.h>

#include <map>

using namespace Tulm::Studio::IntegrationUI;

// Each row gives a key and the fields parse() must produce from it. In "range@max  range
// (m)##float$$!e" the name ends at "@", the label runs to "##" with its double space kept, "float"
// sets type 0x10 and "!e" sets attribute 0x1. Where a row has no "@", the expected label is made
// from the name, as "asset" gives "Asset".
TEST(DocumentableKey, ParsesEveryPartOfTheGrammar) {
    struct Case {
        const char* key;
        std::string name;
        std::string label;
        // Zero stands both for a key with no type and for a type name that is not known, such as
        // "vector3" or the wrongly cased "Float3".
        uint32_t type;
        uint32_t attributes;
        std::map<std::string, std::string> options;
        // True only for a key that starts with two slashes, which are then dropped from the name.
        // A single slash, as in "/x", stays part of name and label.
        bool comment;
    } cases[] = {
        {"asset##file%filters:gltf|glb;", "asset", "Asset", 0x2000000, 0, {{"filters", "gltf|glb;"}}, false},
        {"models$$!a", "models", "Models", 0, 0x4, {}, false},
        {"type$$!r", "type", "Type", 0, 0x2, {}, false},
        {"name$$!e", "name", "Name", 0, 0x1, {}, false},
        {"steps$$C!o", "steps", "Steps", 0, 0x200, {}, false},
        {"steps$$!oC", "steps", "Steps", 0, 0x110, {}, false},
        {"x$$!e!o", "x", "X", 0, 0x11, {}, false},
        {"//template", "template", "Template", 0, 0, {}, true},
        {"/x", "/x", "/x", 0, 0, {}, false},
        {"range@max  range (m)##float$$!e", "range", "max  range (m)", 0x10, 0x1, {}, false},
        // "$$" before "##": attributes are looked for only after "##", so they stay in the name.
        {"name$$!e##int", "name$$!e", "Name$$!e", 0x2, 0, {}, false},
        {"name##int$$!r", "name", "Name", 0x2, 0x2, {}, false},
        {"a@b##float", "a", "b", 0x10, 0, {}, false},
        // The label separator counts only before "##".
        {"a##enum%x:a@b", "a", "A", 0x20000, 0, {{"x", "a@b"}}, false},
        {"pos##vector3", "pos", "Pos", 0, 0, {}, false},
        {"pos##Float3", "pos", "Pos", 0, 0, {}, false},
        // Repeated options keep the first value; the last colon of a pair splits it; a pair without one is none.
        {"k##enum%default:2,default:1", "k", "K", 0x20000, 0, {{"default", "2"}}, false},
        {"k##file%a:b:c,bare,d:", "k", "K", 0x2000000, 0, {{"a:b", "c"}, {"d", ""}}, false},
        {"##int", "", "", 0x2, 0, {}, false},
        {"$$!a", "", "", 0, 0x4, {}, false},
        {"", "", "", 0, 0, {}, false},
    };
    // One key object serves all rows, so parse() has to overwrite or clear every field. The
    // "models" row would fail if the "filters" option of the row before it survived, and "/x"
    // would fail if the comment flag did.
    DocumentableKey key;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        key.parse(c.key);
        EXPECT_EQ(key.name, c.name);
        EXPECT_EQ(key.label, c.label);
        EXPECT_EQ(key.type, c.type);
        EXPECT_EQ(key.attributes, c.attributes);
        EXPECT_EQ(key.comment, c.comment);
        // Copied into a sorted map so that the comparison does not depend on the order in which
        // the key holds its options.
        std::map<std::string, std::string> options(key.options.begin(), key.options.end());
        EXPECT_EQ(options, c.options);
    }
}

// Order matters: "C!o" gives 0x200 alone, while "!oC" gives 0x110, which is 0x10 for "!o" plus
// 0x100 for "C". Unknown codes and a lone "!" add nothing and do not stop the scan, so "!x!e"
// still gives 0x1.
TEST(DocumentableKey, AttributeCodes) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"C!o", 0x200}, {"!oC", 0x110}, {"C", 0x100}, {"C!", 0x200}, {"!e!o", 0x11}, {"!a!r", 0x6},
        {"!x!e", 0x1}, {"!", 0},        {"e!", 0},    {"CC", 0x100},  {"zz!o", 0x10},
    };
    for (const auto& [text, bits] : cases) {
        EXPECT_EQ(parseKeyAttributes(text), bits) << text;
    }
}

// A space goes in only where an ASCII lowercase letter meets an uppercase one. "base2Height" and
// "URLPath" therefore stay whole, and the bytes of a UTF-8 letter count as neither case.
TEST(DocumentableKey, LabelFromName) {
    const std::pair<const char*, const char*> cases[] = {
        {"renderingRange", "Rendering Range"},
        {"maximumRangeOfForceChange", "Maximum Range Of Force Change"},
        {"isActive", "Is Active"},
        {"asset", "Asset"},
        {"", ""},
        {"a", "A"},
        {"URLPath", "URLPath"},
        {"base2Height", "Base2Height"},
        {"node_count", "Node_count"},
        {"already Spaced", "Already Spaced"},
        {"\xC3\xA9t\xC3\xA9Mode", "\xC3\xA9t\xC3\xA9Mode"},
    };
    for (const auto& [name, label] : cases) {
        EXPECT_EQ(labelFromName(name), label) << name;
    }
}

// Names must match exactly: another case or a trailing space gives 0 instead of a near match.
TEST(DocumentableKey, TypeNames) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"int", 0x2},       {"float", 0x10},    {"float2", 0x20},   {"float3", 0x40},     {"float4", 0x80},
        {"double", 0x200},  {"double2", 0x400}, {"double3", 0x800}, {"mat4d", 0x2000},    {"color", 0x10000},
        {"enum", 0x20000},  {"string", 0x1000000}, {"file", 0x2000000}, {"array", 0x10000000},
        {"object", 0x20000000}, {"", 0}, {"INT", 0}, {"int ", 0},
    };
    for (const auto& [name, flag] : cases) {
        EXPECT_EQ(documentableTypeFlags(name), flag) << name;
    }
}
