/*
 * Checks how writer and reader entries are keyed, registered and found for the document classes. A
 * key names a class and a dialect among its fields, registering puts one entry under that key, and
 * type factories, the find functions and the entries themselves then look it up. The registries
 * are singletons shared by the tests, and the entry that one test adds for the tests' own dialect
 * is not taken out again. Expected counts are therefore compared with a count taken in the same
 * test or with a lower bound, so the tests can run in any order.
 */
#include "studio/document/SerializerRegistry.h"
#include "ProjectFileTestSupport.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/Provider.h"
#include "studio/document/SerializerRecords.h"
#include "studio/document/TypeFactoryRegistry.h"

#include <gtest/gtest.h>

using namespace ProjectFileTest;
using nlohmann::ordered_json;

// A writer of geometry items in a dialect of the tests' own, so that a sibling of the project file's writer
// exists (the GeoJSON dialect's writers are not these tests' to define).
constexpr int TestDialect = 9999;
namespace Tulm::Studio::IntegrationUI {
// This specialization has to be declared before anything instantiates the writer for this class
// and dialect. Its fixed output is never checked: the tests only register the entry and look it
// up.
template <> struct Record<GeometryItem, TestDialect> {
    static bool write(const GeometryItem&, ordered_json& out, const void*) {
        out = "feature";
        return true;
    }
};
} // namespace Tulm::Studio::IntegrationUI

namespace {

using TestGeometryWriter = Serializer<GeometryItem, ordered_json, FormatVersion, TestDialect>;

struct Concrete {
    const char* name;
    const std::type_info& type;
};
// The order matters: each row's type bit must be the previous row's shifted left by one. If
// Project holds bit b, Asset holds b << 1 and AnnotationItem, the fifteenth, b << 14, so a new
// class goes in at its place in the registration order.
const Concrete DocumentClasses[] = {
    {"Project", typeid(Project)},
    {"Asset", typeid(Asset)},
    {"Stage", typeid(Stage)},
    {"StageGroup", typeid(StageGroup)},
    {"Layer", typeid(Layer)},
    {"ModelItem", typeid(ModelItem)},
    {"PointCloudItem", typeid(PointCloudItem)},
    {"ImageItem", typeid(ImageItem)},
    {"GeometryItem", typeid(GeometryItem)},
    {"POIItem", typeid(POIItem)},
    {"GraphNodeItem", typeid(GraphNodeItem)},
    {"GraphEdgeItem", typeid(GraphEdgeItem)},
    {"StreetViewItem", typeid(StreetViewItem)},
    {"VectorMapItem", typeid(VectorMapItem)},
    {"AnnotationItem", typeid(AnnotationItem)},
};

} // namespace

TEST(SerializerRegistry, KeysHashByEveryFieldAndEqualKeysAlike) {
    const SerializerKeyHash hash;
    const SerializerKey project = ProjectSerializer<GeometryItem>::key();
    const SerializerKey same = ProjectSerializer<GeometryItem>::key();
    const SerializerKey geojson = Serializer<GeometryItem, ordered_json, FormatVersion, GeoJSONDialect>::key();
    EXPECT_EQ(project, same);
    EXPECT_EQ(hash(project), hash(same));
    // These two keys share class, archive and version and differ in the dialect alone.
    EXPECT_FALSE(project == geojson);
    EXPECT_NE(hash(project), hash(geojson));
    EXPECT_NE(hash(project), hash(ProjectSerializer<POIItem>::key()));
    const DeserializerKey reader = ProjectDeserializer<GeometryItem>::key();
    // Copying the reader's key and changing one field shows that the provider alone separates two
    // keys.
    DeserializerKey otherProvider = reader;
    otherProvider.provider = &typeid(int);
    EXPECT_NE(hash(reader), hash(otherProvider));
    EXPECT_FALSE(reader == otherProvider);
}

TEST(SerializerRegistry, RegisteringTwiceGivesTheOneEntry) {
    // Both counts are taken before any registerEntry call here, so they stay equal only if Stage
    // was registered before this test began.
    const size_t writers = SerializerRegistry::instance().size();
    const size_t readers = DeserializerRegistry::instance().size();
    SerializerBase* first = ProjectSerializer<Stage>::registerEntry();
    EXPECT_EQ(ProjectSerializer<Stage>::registerEntry(), first);
    EXPECT_EQ(findProjectWriter(typeid(Stage)), first);
    EXPECT_EQ(ProjectDeserializer<Stage>::registerEntry(), findProjectReader(typeid(Stage)));
    EXPECT_EQ(SerializerRegistry::instance().size(), writers);
    EXPECT_EQ(DeserializerRegistry::instance().size(), readers);
    // 29 classes of the document in dialect 0 both ways.
    EXPECT_GE(writers, 29u);
    EXPECT_GE(readers, 29u);
}

TEST(SerializerRegistry, FactoriesFindTheirClassesEntriesAndSiblings) {
    uint32_t previous = 0;
    for (const Concrete& c : DocumentClasses) {
        TypeFactoryBase* factory = TypeFactoryRegistry::instance().find(c.type);
        ASSERT_TRUE(factory) << c.name;
        EXPECT_STREQ(factory->typeName(), c.name);
        EXPECT_TRUE(factory->serializer(1, 0)) << c.name;
        EXPECT_TRUE(factory->deserializer(1, 0)) << c.name;
        // Lookup matches the version exactly: asking for 2 does not fall back to the entry for 1.
        EXPECT_FALSE(factory->serializer(2, 0)) << c.name;
        // Registered one after another, the fifteen classes hold consecutive bits in the order of their table.
        if (previous) {
            EXPECT_EQ(factory->typeBit(), previous << 1) << c.name;
        }
        previous = factory->typeBit();
    }
    const uint32_t both = TypeFactoryRegistry::instance().typeBitByName("POIItem") |
                          TypeFactoryRegistry::instance().typeBitByName("GraphNodeItem");
    // Two names sharing one bit would give a count of 1.
    EXPECT_EQ(std::popcount(both), 2);

    SerializerBase* sibling = TestGeometryWriter::registerEntry();
    SerializerBase* geometry = findProjectWriter(typeid(GeometryItem));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->findSibling(1, TestDialect), sibling);
    EXPECT_EQ(sibling->findSibling(1, 0), geometry);
    EXPECT_EQ(geometry->findForType(typeid(Stage), 1, 0), findProjectWriter(typeid(Stage)));
    // A failed lookup gives null instead of the dialect 0 entry, which both Asset and GeometryItem
    // do have.
    EXPECT_EQ(findProjectWriter(typeid(Asset))->findSibling(1, GeoJSONDialect), nullptr);
    EXPECT_EQ(findProjectReader(typeid(Layer))->findForType(typeid(GeometryItem), 1, GeoJSONDialect), nullptr);
    EXPECT_EQ(findProjectWriter(typeid(TypeBase)), nullptr);
}

TEST(SerializerRegistry, EntriesRefuseMissingObjectsAndJSON) {
    // A default-constructed JSON value is null, so it still being null below shows that the
    // refused calls left it untouched.
    ordered_json out;
    SerializerBase* writer = findProjectWriter(typeid(Asset));
    Asset asset;
    EXPECT_FALSE(writer->serialize(nullptr, &out, nullptr));
    EXPECT_FALSE(writer->serialize(&asset, nullptr, nullptr));
    EXPECT_TRUE(out.is_null()) << "nothing written";
    // A real, empty object, so that the first read below lacks only its target and the second only
    // its JSON.
    json in = json::object();
    DeserializerBase* reader = findProjectReader(typeid(Asset));
    EXPECT_FALSE(reader->deserialize(nullptr, &in, nullptr, nullptr));
    EXPECT_FALSE(reader->deserialize(&asset, nullptr, nullptr, nullptr));
}
