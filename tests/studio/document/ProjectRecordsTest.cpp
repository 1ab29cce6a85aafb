/*
 * Checks how single values and document objects become JSON records and are read back, with no
 * whole project file around them. The helper written finds a writer by type and returns its
 * ordered_json; readInto finds the reader and returns its verdict. Many tests dump and parse in
 * between, because writers fill ordered_json while readers take json. Tests with document objects
 * use RecordFixture, whose Provider is bound to its project and resolves the ids found in records.
 * The appendix class defined here is registered during static initialization, before a test runs.
 */
#include "DocumentTestObjects.h"
#include "ProjectFileTestSupport.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/Provider.h"
#include "studio/document/SerializerRecords.h"
#include "studio/document/SerializerRegistry.h"

#include <gtest/gtest.h>

using namespace ProjectFileTest;
using nlohmann::ordered_json;

// An appendix of the tests' own with a writer and a reader, to see appendices travel with their owner.
class NoteAppendix : public Appendix {
public:
    const std::type_info& typeInfo() const override { return typeid(NoteAppendix); }
    const char* typeName() const override { return "NoteAppendix"; }
    // Defined below the factory, because the factory needs this class complete and this method
    // needs the factory.
    TypeFactoryBase* typeFactory() const override;
    // Follows a flag, so a test can take an attached appendix out of the output without detaching
    // it.
    bool isSerializable() const override { return serializable; }

    std::string text;
    bool serializable = true;
};

// The class passes itself as a template argument, which lets the base offer instance() for this
// very factory.
class NoteAppendixFactory final : public DocumentTypeFactory<NoteAppendix, NoteAppendixFactory> {
public:
    const char* typeName() const override { return "NoteAppendix"; }
    Statable* create() const override { return new NoteAppendix(); }
};

TypeFactoryBase* NoteAppendix::typeFactory() const {
    return &NoteAppendixFactory::instance();
}

namespace Tulm::Studio::IntegrationUI {
// A specialization has to be declared before the serializer templates are instantiated with
// NoteAppendix further down.
template <> struct Record<NoteAppendix, ProjectFileDialect> {
    static bool write(const NoteAppendix& a, ordered_json& out, const void* options) {
        // The base part goes first, and ordered_json keeps insertion order, so text comes after
        // whatever the base writes.
        Record<Appendix, ProjectFileDialect>::write(a, out, options);
        out["text"] = a.text;
        return true;
    }
    static bool read(NoteAppendix& a, const json& in, Provider* provider, void* context) {
        // The checks run left to right: operator[] on a const json needs the key to exist, so
        // contains has to come before it. The comma expression assigns the text and then yields
        // true. A missing or non-string text fails the read and leaves a.text as it was.
        return Record<Appendix, ProjectFileDialect>::read(a, in, provider, context) && in.contains("text") &&
               in["text"].is_string() && (a.text = in["text"].get<std::string>(), true);
    }
};
} // namespace Tulm::Studio::IntegrationUI

namespace {

// The variable exists so that the lambda runs at start-up. The factory, the writer and the reader
// are all registered there.
const bool noteRegistered = [] {
    TypeFactoryRegistry::instance().add(typeid(NoteAppendix), &NoteAppendixFactory::instance(), "NoteAppendix");
    ProjectSerializer<NoteAppendix>::registerEntry();
    ProjectDeserializer<NoteAppendix>::registerEntry();
    return true;
}();

// The writer is chosen by the static type T, which needs a registered entry. If the writer
// refuses, the test is marked failed but still gets what was written so far.
template <typename T> ordered_json written(const T& value) {
    ordered_json out;
    EXPECT_TRUE(findProjectWriter(typeid(T))->serialize(&value, &out, nullptr));
    return out;
}

// The reader is also chosen by T, so pass the object as its own class and not through a base
// reference. The default null provider suits plain values, which hold no ids to resolve.
template <typename T> bool readInto(T& value, const json& in, Provider* provider = nullptr) {
    return findProjectReader(typeid(T))->deserialize(mostDerived(&value), &in, provider, nullptr);
}

class RecordFixture : public ::testing::Test {
protected:
    RecordFixture() : project(new Project()) {
        project->context = sharedContext();
        provider.setProject(project.get(), Provider::Load);
    }
    // Declared before the provider, so the provider is destroyed first, while the project it was
    // given still exists.
    ProjectPointer project;
    Provider provider;
};

} // namespace

TEST(ProjectRecords, NumbersTakeTheKindsTheirFieldsAccept) {
    struct Case {
        const char* json;
        bool reads;
        float x;
    };
    // A float4 takes at least four numbers: extra elements are ignored and true counts as a
    // number. Short arrays, objects, strings and null are refused, and so is 1e300, which is
    // beyond the range of a float.
    const Case floats[] = {
        {"[0.5, 1, true, 7]", true, 0.5f}, {"[1, 2, 3, 4, 5]", true, 1.0f}, {"[1, 2, 3]", false, 0},
        {"[\"1\", 2, 3, 4]", false, 0},    {"{\"x\": 1}", false, 0},        {"[1e300, 0, 0, 0]", false, 0},
        {"[null, 0, 0, 0]", false, 0},
    };
    for (const Case& c : floats) {
        // No case expects 9, so a reader that reports success without storing anything is caught.
        float4 v(9.0f);
        EXPECT_EQ(readInto(v, json::parse(c.json)), c.reads) << c.json;
        if (c.reads) {
            EXPECT_EQ(v.x, c.x) << c.json;
        }
    }
    EXPECT_EQ(written(float2(0.1f, 0.5f)).dump(), "[0.10000000149011612,0.5]");
    // Whole doubles keep their ".0" and negative zero keeps its sign.
    EXPECT_EQ(written(double3(0.0, -0.0, 1e-7)).dump(), "[0.0,-0.0,1e-07]");
    // The JSON library would dump NaN as null, and the table above shows a number reader refusing
    // null, so 0.0 is written instead.
    EXPECT_EQ(written(float2(std::nanf(""), 1.0f)).dump(), "[0.0,1.0]") << "a file must stay readable";
    mat4 m;
    m[3] = double4(1.0, 2.0, 3.0, 1.0);
    const ordered_json matrix = written(m);
    ASSERT_EQ(matrix.size(), 16u);
    // The matrix is written column by column, so column 3 starts at element 3 * 4 = 12: x is at 12
    // and z at 14.
    EXPECT_EQ(matrix[12], 1.0);
    EXPECT_EQ(matrix[14], 3.0);
    mat4 back;
    EXPECT_TRUE(readInto(back, json::parse(matrix.dump())));
    EXPECT_EQ(back, m);
    EXPECT_FALSE(readInto(back, json::array({1, 2, 3})));
}

TEST(ProjectRecords, LocaleTextsAndConfigRoundTrip) {
    LocaleString text;
    text.texts[7] = "Uscita";
    text.texts[9] = "Salida";
    const ordered_json out = written(text);
    // All ten locales are written, including the eight that have no text here.
    EXPECT_EQ(out.size(), 10u);
    EXPECT_EQ(out.begin().key(), "en_US");
    LocaleString back;
    ASSERT_TRUE(readInto(back, json::parse(out.dump())));
    EXPECT_EQ(back.texts, text.texts);
    LocaleConfig config;
    EXPECT_EQ(written(config).dump(), R"({"primary":1,"flags":[0,1,0,0,0,0,0,0,0,0]})");
    // The flags key has to be there, but null is accepted as its value. Primary may be absent.
    EXPECT_TRUE(readInto(config, json::parse(R"({"flags": null})")));
    EXPECT_FALSE(readInto(config, json::parse(R"({"primary": 2})"))) << "flags are required";
}

TEST_F(RecordFixture, StateBitsAndNamesReadOnlyWhenPresent) {
    auto* stage = project->create<Stage>("Named");
    // A bit that is not set writes no key at all.
    EXPECT_FALSE(written(*stage).contains("immutable"));
    stage->state |= Statable::Immutable | Statable::Uneditable;
    EXPECT_TRUE(readInto(*stage, json::parse(R"({"layers": []})"), &provider));
    EXPECT_TRUE(stage->state & Statable::Immutable) << "an absent key leaves the bit";
    EXPECT_EQ(stage->name, "Named");
    // A key that is present counts even when its value is false or empty: the bit is cleared and
    // the name emptied, while the other bit stays.
    EXPECT_TRUE(readInto(*stage, json::parse(R"({"immutable": false, "name": "", "layers": []})"), &provider));
    EXPECT_FALSE(stage->state & Statable::Immutable);
    EXPECT_TRUE(stage->state & Statable::Uneditable);
    EXPECT_EQ(stage->name, "");
    auto* poi = project->create<POIItem>("");
    poi->itemType = 77;
    json record = json::parse(written(*poi).dump());
    record.erase("itemType");
    EXPECT_TRUE(readInto(*poi, record, &provider));
    EXPECT_EQ(poi->itemType, 77) << "no itemType keeps the one the object has";
}

TEST_F(RecordFixture, AppendicesTravelWithTheirOwner) {
    auto* stage = project->create<Stage>("S");
    EXPECT_EQ(written(*stage)["appendices"].dump(), "[]");
    // Asking for the type creates the appendix: one line above the stage still wrote an empty
    // list.
    auto* note = static_cast<NoteAppendix*>(stage->appendix(typeid(NoteAppendix)));
    ASSERT_TRUE(note);
    note->text = "keep";
    auto* hidden = new DocumentTest::LoggingAppendix();
    stage->attachAppendix(hidden); // a class without a writer is left out
    const ordered_json out = written(*stage);
    ASSERT_EQ(out["appendices"].size(), 1u);
    EXPECT_EQ(out["appendices"][0].dump(), R"({"type":"NoteAppendix","text":"keep"})");
    note->serializable = false;
    EXPECT_EQ(written(*stage)["appendices"].size(), 0u);

    auto* other = project->create<Stage>("T");
    // The unknown class is skipped without failing the read, and two elements of one type end in
    // one appendix, so three elements leave one.
    const json list = json::parse(R"({"layers": [], "appendices": [
        {"type": "NoSuchClass"}, {"type": "NoteAppendix", "text": "one"}, {"type": "NoteAppendix", "text": "two"}]})");
    ASSERT_TRUE(readInto(*other, list, &provider));
    ASSERT_EQ(other->appendices().size(), 1u);
    EXPECT_EQ(static_cast<NoteAppendix*>(other->appendices()[0])->text, "two") << "the later element wins";
    EXPECT_TRUE(readInto(*other, json::parse(R"({"layers": []})"), &provider));
    EXPECT_EQ(other->appendices().size(), 1u) << "no appendices key leaves them";
    // An element without a type, or a value that is not an array, fails the whole read.
    EXPECT_FALSE(readInto(*other, json::parse(R"({"layers": [], "appendices": [{"text": "x"}]})"), &provider));
    EXPECT_FALSE(readInto(*other, json::parse(R"({"layers": [], "appendices": {}})"), &provider));
}

TEST_F(RecordFixture, GeometryRecordsReadBackAsTheRulesSay) {
    auto* g = project->create<GeometryItem>("G");
    Tulm::Impl::Feature& f = g->shape()->feature;
    struct Case {
        const char* record;
        uint32_t kind;
        std::vector<std::pair<int32_t, uint32_t>> segments; // count, type bits
    };
    // Numbers in the record become bits. A featureType n from 1 to 3 becomes kind 1 << (n - 1),
    // and a segment type t becomes 1 << t, so 3 gives kind 4 and segment bit 8. Without a
    // featureType the vertices form one ring; 0 and 4 give kind 0 and no segments. Without a
    // segments key one segment spans all the vertices, while an empty array gives none.
    const Case cases[] = {
        {R"({"vertices": [[0,0,0],[1,0,0],[1,0,1],[0,0,1]]})", 4, {{4, 8}}},
        {R"({"vertices": [[0,0,0],[1,0,0],[2,0,0],[3,0,0],[4,0,0]], "featureType": 2})", 2, {{5, 4}}},
        {R"({"vertices": [[0,0,0]], "featureType": 1})", 1, {{1, 2}}},
        {R"({"vertices": [[0,0,0],[1,0,0]], "featureType": 0})", 0, {}},
        {R"({"vertices": [[0,0,0],[1,0,0]], "featureType": 4})", 0, {}},
        {R"({"vertices": [[0,0,0],[1,0,0]], "featureType": 3, "segments": []})", 4, {}},
        {R"({"vertices": [[0,0,0],[1,0,0],[1,0,1]], "featureType": 3,
             "segments": [{"offset": 0, "count": 2, "type": 1, "parent": -1},
                          {"offset": 2, "count": 1, "type": 3, "parent": 0}]})",
         4,
         {{2, 2}, {1, 8}}},
    };
    for (const Case& c : cases) {
        // The same item is read again for each case, so a kind left by the case before must not
        // pass for one just read.
        f.featureType = 0;
        ASSERT_TRUE(readInto(*g, json::parse(c.record), &provider)) << c.record;
        EXPECT_EQ(f.featureType, c.kind) << c.record;
        ASSERT_EQ(f.segments.size(), c.segments.size()) << c.record;
        for (size_t i = 0; i < c.segments.size(); ++i) {
            EXPECT_EQ(f.segments[i].count, c.segments[i].first) << c.record;
            EXPECT_EQ(f.segments[i].type, c.segments[i].second) << c.record;
        }
        EXPECT_TRUE(g->shape()->flags & Tulm::Plan::Object::CHANGED);
    }
    // The height 7 is not kept: the vertex is written with y as 0.0.
    f.vertices = {{3, 7, -2}};
    f.segments = {{0, 1, 2 | 8, -1}};
    f.featureType = Tulm::Impl::FeatureType::Points;
    const ordered_json out = written(*g);
    EXPECT_EQ(out["vertices"].dump(), "[[3.0,0.0,-2.0]]");
    EXPECT_EQ(out["featureType"], 1);
    // A single segment is left out of the record; the second one, added below, brings the key in.
    EXPECT_FALSE(out.contains("segments"));
    f.segments.push_back({1, 0, 2 | 8, -1});
    // The bits 2 | 8 have 2 as their lowest, which is 1 << 1, so the type is written as 1.
    EXPECT_EQ(written(*g)["segments"][0]["type"], 1) << "the lowest type bit is written";
}

TEST_F(RecordFixture, ItemRulesForAssetsLinksJointsAndPreferences) {
    auto* asset = project->create<Asset>("a");
    auto* model = project->create<ModelItem>("M");
    model->asset.set(asset);
    asset->setRemoved(true);
    EXPECT_EQ(written(*model)["asset"], "") << "a removed asset is not named";
    json record = json::parse(written(*model).dump());
    EXPECT_TRUE(readInto(*model, record, &provider));
    EXPECT_EQ(model->asset.target(), nullptr);
    model->asset.set(asset);
    EXPECT_TRUE(
        readInto(*model, json::parse(R"({"asset": "", "transform": [1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1]})"), nullptr));
    // The transform in the same record is still applied: elements 12 to 14 give the position 5, 6,
    // 7.
    EXPECT_EQ(model->asset.target(), nullptr) << "without a provider a held asset is let go";
    EXPECT_EQ(model->getTransform()[3], double4(5, 6, 7, 1));

    auto* geometry = project->create<GeometryItem>("G");
    auto* poi = project->create<POIItem>("P");
    poi->setLinkedGeometry(geometry);
    // Starting from a written record keeps the other keys in place while one key at a time is
    // changed.
    json poiRecord = json::parse(written(*poi).dump());
    poiRecord["geometry"] = "";
    EXPECT_TRUE(readInto(*poi, poiRecord, &provider));
    EXPECT_EQ(poi->linkedGeometry(), nullptr) << "the empty string unlinks";
    poiRecord["geometry"] = uuidToBase64(geometry->uuid);
    poiRecord["center"] = {4.0, 1.5, -6.0};
    EXPECT_TRUE(readInto(*poi, poiRecord, &provider));
    EXPECT_EQ(poi->linkedGeometry(), geometry);
    EXPECT_EQ(poi->getPositionAccurate(), double3(4.0, 1.5, -6.0));

    auto* node = project->create<GraphNodeItem>("N");
    auto* five = project->create<GraphNodeItem>("", 5);
    auto* other = project->create<GraphNodeItem>("O");
    // A joint is either a bare id, which gets weight 1, or a pair of uuid and weight. The second
    // pair names the same node and is dropped, so three entries make two joints.
    json nodeRecord = {{"joints", json::array({json(5), json::array({uuidToBase64(other->uuid), 2.5}),
                                               json::array({uuidToBase64(other->uuid), 9.0})})}};
    // Ids name the name-based uuid of the pass: the node made with id 5 is found only when it carries it.
    five->uuid = uuidFromId(5);
    // Registered again after the uuid was changed, so that a lookup by the new uuid finds the
    // node.
    project->registerObject(five);
    ASSERT_TRUE(readInto(*node, nodeRecord, &provider));
    ASSERT_EQ(node->joints.size(), 2u);
    EXPECT_FLOAT_EQ(node->joints.at(five), 1.0f);
    EXPECT_FLOAT_EQ(node->joints.at(other), 2.5f) << "an entry already there stays";
    // A bare string is not a joint, and neither is a pair that lacks its weight.
    EXPECT_FALSE(readInto(*node, json{{"joints", json::array({"x"})}}, &provider));
    EXPECT_FALSE(readInto(*node, json{{"joints", json::array({json::array({uuidToBase64(other->uuid)})})}}, &provider));

    auto* cloud = project->create<PointCloudItem>("C");
    const ordered_json cloudOut = written(*cloud);
    int main = 0;
    int blueprint = 0;
    for (const auto& [key, value] : cloudOut.items()) {
        // rfind with position 0 matches at the start alone, so it is a prefix test, and its result
        // adds 0 or 1.
        main += key.rfind("preference.main.", 0) == 0;
        blueprint += key.rfind("preference.blueprint.", 0) == 0;
    }
    EXPECT_EQ(main, 14);
    EXPECT_EQ(blueprint, 14);
    EXPECT_EQ(std::prev(cloudOut.end()).key(), "centralize");
    json cloudRecord = json::parse(cloudOut.dump());
    // A missing point size keeps the value the object has, while a missing color, tried below,
    // refuses the record.
    cloudRecord.erase("preference.main.pointSize");
    cloud->mainPreference.pointSize = 3.0f;
    ASSERT_TRUE(readInto(*cloud, cloudRecord, &provider));
    EXPECT_EQ(cloud->mainPreference.pointSize, 3.0f);
    EXPECT_FALSE(cloud->mainPreference.initFromCloud);
    EXPECT_FALSE(cloud->blueprintPreference.initFromCloud);
    cloudRecord.erase("preference.main.color");
    EXPECT_FALSE(readInto(*cloud, cloudRecord, &provider));

    auto* edge = project->create<GraphEdgeItem>("E");
    edge->from = node;
    node->setRemoved(true);
    EXPECT_EQ(written(*edge)["link.from"], "") << "an end that is gone is written empty";
}
