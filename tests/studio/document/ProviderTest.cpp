/*
 * Checks how a reference in a project file, written as a number, a string or an object, becomes an
 * identity, and how that identity leads to an object of the project. Parsing gives a uuid and an
 * id, find looks for a match of the wanted type, resolve may also make one, and attach then links
 * the object into the tree of groups. The mode given to setProject decides which objects can be
 * reached and whether uuidMap is kept, so a test calls it again to begin another pass.
 */
#include "studio/document/Provider.h"
#include "ProjectFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace ProjectFileTest;

namespace {

// Each test starts with a project that has its root group and with the provider already in a Load
// pass. The project is declared first, so it is destroyed after the provider that was given its
// raw pointer.
class ProviderFixture : public ::testing::Test {
protected:
    ProviderFixture() : project(new Project()) {
        project->context = sharedContext();
        project->root = project->create<StageGroup>("root");
        provider.setProject(project.get(), Provider::Load);
    }

    ProjectPointer project;
    Provider provider;
};

std::string uuidHex(const Uuid& uuid) {
    std::string text;
    char digits[3];
    for (size_t i = 0; i < uuid.bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", uuid.bytes[i]);
        text += digits;
        // Dashes follow bytes 4, 6, 8 and 10, which gives the usual groups of 8, 4, 4, 4 and 12
        // digits.
        if (i == 3 || i == 5 || i == 7 || i == 9) {
            text += '-';
        }
    }
    return text;
}

} // namespace

TEST(Provider, NameBasedUuidsFollowVersionFive) {
    // RFC 4122's DNS namespace; the expected texts are Python's uuid.uuid5 of the same names.
    Uuid dns;
    const uint8_t bytes[16] = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                               0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
    std::copy(bytes, bytes + 16, dns.bytes.begin());
    // The third group begins with 5, the version; the fourth begins with a or 9, whose top two
    // bits are 10, the variant.
    EXPECT_EQ(uuidHex(nameBasedUuid(dns, "7")), "a9f96b98-dd44-5216-ab0d-dbfc6b262edf");
    EXPECT_EQ(uuidHex(nameBasedUuid(dns, "python.org")), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
}

TEST_F(ProviderFixture, IdsNameTheSameUuidWithinAPassOnly) {
    const Provider::Reference byObject = Provider::parseReference(json{{"id", 7}});
    const Provider::Reference byNumber = Provider::parseReference(json(7));
    // The fraction is cut off, not rounded: 7.9 names the same uuid as 7.
    const Provider::Reference byFloat = Provider::parseReference(json(7.9));
    EXPECT_EQ(byObject.id, 7);
    EXPECT_FALSE(byObject.uuid.isNil());
    EXPECT_EQ(byObject.uuid, byNumber.uuid);
    EXPECT_EQ(byFloat.uuid, byNumber.uuid);
    EXPECT_EQ(byObject.uuid.bytes[6] >> 4, 5);
    // parseReference is static, yet its answer changes here: the namespace is state outside the
    // provider object, and a uuid made from an id must not be carried into the next pass.
    provider.setProject(project.get(), Provider::Load);
    EXPECT_NE(Provider::parseReference(json(7)).uuid, byNumber.uuid) << "every pass draws a new namespace";

    const Uuid kept = generateUuid();
    const Provider::Reference both = Provider::parseReference(json{{"uuid", uuidToBase64(kept)}, {"id", 3}});
    EXPECT_EQ(both.uuid, kept);
    EXPECT_EQ(both.id, 3);
    // None of these is an identity. A string under id is not converted to a number, and -1 is
    // itself the mark for no id.
    for (const json& nothing : {json(), json(true), json::array(), json("short"), json(-1), json{{"id", "7"}}}) {
        const Provider::Reference none = Provider::parseReference(nothing);
        EXPECT_TRUE(none.uuid.isNil()) << nothing.dump();
        EXPECT_EQ(none.id, -1) << nothing.dump();
    }
}

TEST_F(ProviderFixture, LoadFindsWhatIsThereAndMakesWhatIsNamed) {
    auto* existing = project->create<Stage>("There");
    const json byUuid = uuidToBase64(existing->uuid);
    const size_t before = project->typeIndex().liveObjects().size();
    EXPECT_EQ(provider.resolve(typeid(Stage), byUuid), existing);
    EXPECT_EQ(project->typeIndex().liveObjects().size(), before) << "nothing made";
    Identifiable* made = provider.resolve(typeid(Layer), json(42));
    ASSERT_TRUE(made && made->isLayer());
    EXPECT_EQ(made->id, 42);
    // The number and the object form give one uuid within a pass, so this finds the layer made
    // above instead of making another.
    EXPECT_EQ(provider.resolve(typeid(Layer), json{{"id", 42}}), made);
    EXPECT_EQ(provider.resolve(typeid(Layer), json("")), nullptr) << "no uuid and no id";

    // The uuid of a stage asked for as a group: no group, and no second object under that uuid.
    EXPECT_EQ(provider.find(typeid(StageGroup), byUuid), nullptr);
    EXPECT_EQ(provider.resolve(typeid(StageGroup), byUuid), nullptr);
    EXPECT_EQ(project->findByUuid(existing->uuid), existing);
    EXPECT_EQ(provider.resolve(typeid(StageGroupable), byUuid), existing) << "a base class accepts the stage";
    EXPECT_EQ(provider.resolve(typeid(Item), byUuid), existing);
}

TEST_F(ProviderFixture, AppendMakesOneObjectPerFileUuidAndNeverReachesOldOnes) {
    auto* old = project->create<Stage>("Old");
    provider.setProject(project.get(), Provider::Append);
    const json name = uuidToBase64(old->uuid);
    Identifiable* first = provider.resolve(typeid(Stage), name);
    ASSERT_TRUE(first);
    EXPECT_NE(first, old) << "a file's uuid reaches objects of the file only";
    EXPECT_NE(first->uuid, old->uuid);
    EXPECT_EQ(provider.resolve(typeid(Stage), name), first);
    EXPECT_EQ(provider.uuidMap.size(), 1u);
    Identifiable* fresh = provider.resolve(typeid(Layer), json());
    ASSERT_TRUE(fresh) << "append makes objects for records without identity";
    // A second Append pass keeps uuidMap, so a later pass still reaches the object made for this
    // file uuid. The change to Upsert below empties it.
    provider.setProject(project.get(), Provider::Append);
    EXPECT_EQ(provider.find(typeid(Stage), name), first) << "passes of one import share the map";
    provider.setProject(project.get(), Provider::Upsert);
    EXPECT_TRUE(provider.uuidMap.empty());
    Identifiable* upserted = provider.resolve(typeid(Layer), json(uuidToBase64(generateUuid())));
    ASSERT_TRUE(upserted);
    // The reference held just a uuid unknown to the project; the new layer still gets an id.
    EXPECT_NE(upserted->id, -1);
    EXPECT_EQ(provider.resolve(typeid(Stage), name), old) << "upsert finds by uuid in the project";
}

TEST_F(ProviderFixture, AttachLinksOnceIntoTheRightGroup) {
    provider.attach(project->root);
    EXPECT_TRUE(project->root->members.empty());
    EXPECT_EQ(project->root->group(), nullptr);

    auto* stage = project->create<Stage>("S");
    auto* layer = project->create<Layer>("L");
    // The owner's list is filled first; attach then sets the links back from the children, here
    // the layer's stage and its node's parent.
    stage->layers.push_back(layer);
    provider.attach(stage);
    provider.attach(stage);
    EXPECT_EQ(stage->group(), project->root);
    EXPECT_EQ(project->root->members, std::vector<StageGroupable*>{stage}) << "attached twice, listed once";
    EXPECT_EQ(layer->stage, stage);
    EXPECT_EQ(layer->getNode()->getParent(), stage->getNode());

    auto* wing = project->create<StageGroup>("Wing");
    provider.attach(wing);
    project->stageGroups = {project->root, wing};
    // The attach after this keeps the group chosen here and does not fall back to the root, where
    // the first attach had put the stage.
    stage->setGroup(wing);
    provider.attach(stage);
    EXPECT_EQ(wing->members, std::vector<StageGroupable*>{stage});
    EXPECT_EQ(project->root->members, std::vector<StageGroupable*>{wing}) << "taken out of its old group";

    auto* poi = project->create<POIItem>("P");
    layer->items.push_back(poi);
    provider.attach(layer);
    EXPECT_EQ(poi->layer(), layer);
}
