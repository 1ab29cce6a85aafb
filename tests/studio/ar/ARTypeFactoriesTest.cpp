// The thirteen AR factories: registered under their class names before the document classes, so they hold the
// type bits 1 to 4096 in order, and make objects with the defaults of their classes.
#include "studio/ar/ARTypeFactories.h"

#include "ARFixture.h"
#include "studio/ar/AppendixARCustomRange.h"
#include "studio/ar/AppendixARModel.h"
#include "studio/ar/AudioARItem.h"
#include "studio/ar/CourseAR.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/AppendixARStage.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/InfoPanelARItem.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/ar/VideoARItem.h"
#include "studio/document/GeometryItem.h"
#include "studio/document/ModelItem.h"
#include "studio/document/POIItem.h"
#include "studio/document/TypeFactoryRegistry.h"
#include "studio/editing/EditAction.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ARTest;

namespace {

using ARTypeFactories = ProjectFixture;

} // namespace

// Goes from name to type to factory to object and back again, so each name has to agree in every
// direction. The expected bit is the index in the array, which makes the order of the names part
// of the check: CourseAR stands at index 9 and must have 1 << 9 = 512, InfoPanelARItem at 12 must
// have 4096. Moving a registration or a name alone breaks the test.
TEST_F(ARTypeFactories, ThirteenNamesWithTheFirstThirteenBits) {
    const char* names[] = {"AppendixARProject", "AppendixARModel", "AppendixARStage", "AppendixARCustomRange",
                           "IndicatorConfigAR", "PathFinderConfigAR", "POIConfigAR", "POIStyleAR",
                           "TourAR", "CourseAR", "VideoARItem", "AudioARItem", "InfoPanelARItem"};
    const TypeFactoryRegistry& registry = TypeFactoryRegistry::instance();
    for (uint32_t i = 0; i < std::size(names); ++i) {
        const std::type_info& type = registry.typeByName(names[i]);
        // An unknown name shows up as typeid(void). ASSERT stops the test here and at the next
        // check, because the lines after them dereference the factory.
        ASSERT_NE(type, typeid(void)) << names[i];
        TypeFactoryBase* factory = registry.find(type);
        ASSERT_NE(factory, nullptr) << names[i];
        EXPECT_STREQ(factory->typeName(), names[i]);
        EXPECT_EQ(factory->typeBit(), 1u << i) << names[i];
        // Asked twice on purpose: reading the bit must not hand out a new one.
        EXPECT_EQ(factory->typeBit(), factory->typeBit());
        EXPECT_EQ(registry.typeNameOf(type), names[i]);
        // create() returns a raw pointer that the caller has to delete, so the unique_ptr takes it
        // at once. The object is made outside a project, which is why project() is null below.
        std::unique_ptr<Statable> made(factory->create());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->typeInfo(), type) << names[i];
        EXPECT_STREQ(made->typeName(), names[i]);
        EXPECT_EQ(made->typeFactory(), factory);
        EXPECT_EQ(made->project(), nullptr);
    }
    // The document classes follow, from bit 13 on.
    EXPECT_EQ(registry.typeBitByName("Project"), 1u << 13);
    // Two document classes stand for the rest: Project takes 8192, directly after
    // InfoPanelARItem's 4096, and AnnotationItem takes bit 27. One more AR class registered before
    // them would move both values.
    EXPECT_EQ(registry.typeBitByName("AnnotationItem"), 1u << 27);
}

// Uses two ways of making objects. What comes from a factory's create() belongs to the test and
// sits in a unique_ptr; what comes from project->create() is kept as a plain pointer and is not
// deleted here.
TEST_F(ARTypeFactories, CreateGivesTheClassesDefaults) {
    std::unique_ptr<PathFinderConfigAR> path(
        static_cast<PathFinderConfigAR*>(PathFinderConfigARTypeFactory::instance().create()));
    EXPECT_FLOAT_EQ(path->config.pathSearchRadius, 10.0f);
    EXPECT_FLOAT_EQ(path->config.stepBackDistance, 0.5f);
    // Six flags share one expectation, so a failure says that at least one of them is on, not
    // which.
    EXPECT_FALSE(path->config.searchAroundStart || path->config.searchAroundEnd || path->config.startPointInObject ||
                 path->config.endPointInObject || path->config.stepBackOnTransition ||
                 path->config.use4DirectionSearch);
    EXPECT_TRUE(path->config.layers.empty());

    // A configuration made alone has no document until it is initialized; made in a project it has one at once.
    std::unique_ptr<IndicatorConfigAR> alone(
        static_cast<IndicatorConfigAR*>(IndicatorConfigARTypeFactory::instance().create()));
    EXPECT_EQ(alone->document, nullptr);
    alone->initialize();
    EXPECT_NE(alone->document, nullptr);
    EXPECT_NE(project->create<IndicatorConfigAR>("")->document, nullptr);

    std::unique_ptr<AppendixARModel> model(
        static_cast<AppendixARModel*>(AppendixARModelTypeFactory::instance().create()));
    EXPECT_EQ(model->classId, "");
    // These values are what a model without settings of its own starts with. Other tests choose
    // values different from them to see whether a copy was really made.
    EXPECT_EQ(model->objectConfig.visibility, ObjectConfigAR::Around);
    EXPECT_FLOAT_EQ(model->objectConfig.renderingRange, 20.0f);
    EXPECT_FLOAT_EQ(model->objectConfig.actionRange, 3.0f);
    EXPECT_EQ(model->objectConfig.customRange.target(), nullptr);
    EXPECT_TRUE(model->fsm.isNil());

    std::unique_ptr<AppendixARStage> stage(
        static_cast<AppendixARStage*>(AppendixARStageTypeFactory::instance().create()));
    EXPECT_TRUE(stage->showMap());
    std::unique_ptr<AppendixARProject> appendix(
        static_cast<AppendixARProject*>(AppendixARProjectTypeFactory::instance().create()));
    // Two parts exist from the start and two are null until something sets them, so code that
    // reads indicatorConfig or poiStyle from a fresh appendix has to expect null.
    EXPECT_NE(appendix->pathFinder, nullptr);
    EXPECT_NE(appendix->misc, nullptr);
    EXPECT_EQ(appendix->indicatorConfig, nullptr);
    EXPECT_EQ(appendix->poiStyle, nullptr);

    auto* video = project->create<VideoARItem>("");
    EXPECT_EQ(video->itemType, 100);
    EXPECT_EQ(video->anchor, 22);
    EXPECT_TRUE(video->useBackface);
    EXPECT_TRUE(video->lockAspectRatio);
    EXPECT_FLOAT_EQ(video->audioConfig.volume, 1.0f);
    auto* panel = project->create<InfoPanelARItem>("");
    EXPECT_EQ(panel->itemType, 103);
    EXPECT_EQ(panel->infoPanelType, 201);
    EXPECT_EQ(panel->fontColor, float3(1.0f));
    // The mask 0xa0000 is bits 17 and 19. Comparing with the whole mask demands both; a test for
    // non-zero would pass with only one of them set.
    EXPECT_EQ(panel->getNode()->flags & 0xa0000u, 0xa0000u);
}

namespace {

// Sets up one current stage with an object layer and a shape layer for the copy and paste tests.
// The shape layer holds the geometry that a custom range refers to, the object layer the items
// that are duplicated.
class ARDuplicates : public CurrentProjectFixture {
protected:
    ARDuplicates() {
        Stage* stage = addStage();
        objects = addLayer(stage, LayerType::Object);
        shapes = addLayer(stage, LayerType::Shape);
        project->selection().setCurrentStage(stage);
        frame();
    }
    // The selection copied, then pasted into `layer` (the current layer): the new items, in order.
    std::vector<Identifiable*> duplicate(std::initializer_list<Identifiable*> sources, Layer* layer) {
        select(sources);
        // The copy is stored while the sources are still selected and before the current layer
        // changes, since the paste goes to whatever layer is current at that moment.
        project->selection().StoreCopy();
        project->selection().setCurrentLayer(layer);
        ItemAction::Duplicate(false);
        // The new items are read from the selection, so the paste has to be finished first. An
        // empty result therefore means that nothing was pasted, which the tests for courses and
        // deleted assets rely on.
        flush();
        return std::vector<Identifiable*>(project->selection().selected().begin(),
                                          project->selection().selected().end());
    }
    Layer* objects = nullptr;
    Layer* shapes = nullptr;
};

} // namespace

TEST_F(ARDuplicates, AModelsAppendixGoesWithTheCopyAPOIsRangeAndACourseDoNot) {
    auto* range = addItem<GeometryItem>(shapes);
    auto* model = addItem<ModelItem>(objects, "statue");
    // The test attaches nothing itself: addItem already gives a ModelItem its AR appendix. The
    // cast is valid because the lookup is by exactly that type.
    auto* appendix = static_cast<AppendixARModel*>(model->findAppendix(typeid(AppendixARModel)));
    appendix->classId = "statue";
    appendix->objectConfig.customRange.set(range);
    // Navigation and the class id "statue" differ from the defaults, Around and an empty string,
    // so finding them in the copy later can only come from cloning.
    appendix->objectConfig.visibility = ObjectConfigAR::Navigation;
    appendix->fsm = uuidFromBase64("oAAAAAAAAAAAAAAAAAAAyA==");
    // What the duplication does with the appendices of an item it copies (ItemAction::CloneInto).
    auto* copy = addItem<ModelItem>(objects, "copy");
    // The factory is taken from the appendix itself, so the class of the appendix decides whether
    // and how it is cloned.
    Appendix* cloned = appendix->typeFactory()->cloneAppendix(appendix);
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->owner, nullptr) << "unattached";
    // All 32 bits are set, so the clone starts with every change flag pending instead of taking
    // over the state of its source.
    EXPECT_EQ(cloned->pendingFlags, 0xFFFFFFFFu);
    // The clone has no owner until this call, which hands it to the copy and returns the same
    // pointer. The size check below shows that it replaced the first appendix instead of standing
    // beside it.
    EXPECT_EQ(copy->attachAppendix(cloned), cloned) << "in place of the fresh one the copy was made with";
    auto* copied = static_cast<AppendixARModel*>(copy->findAppendix(typeid(AppendixARModel)));
    ASSERT_EQ(copied, cloned);
    EXPECT_EQ(copied->owner, copy);
    EXPECT_EQ(copied->classId, "statue");
    EXPECT_EQ(copied->objectConfig.visibility, ObjectConfigAR::Navigation);
    EXPECT_EQ(copied->objectConfig.customRange.target(), range) << "the same geometry";
    EXPECT_EQ(copied->fsm, appendix->fsm);
    EXPECT_EQ(copy->appendices().size(), 1u);
    // Cloning leaves the source where it was, still owned by its own model.
    EXPECT_EQ(appendix->owner, model);

    // A POI's custom range is not copied: its appendix factory makes no clone.
    Layer* symbols = addLayer(objects->stage, LayerType::Symbol);
    auto* poi = addItem<POIItem>(symbols);
    Appendix* poiRange = poi->findAppendix(typeid(AppendixARCustomRange));
    ASSERT_NE(poiRange, nullptr);
    // Null is a regular answer of cloneAppendix, so a caller has to check the result before
    // attaching it.
    EXPECT_EQ(poiRange->typeFactory()->cloneAppendix(poiRange), nullptr);
    // A course is not duplicated at all.
    Layer* tours = addLayer(objects->stage, LayerType::Tour);
    auto* course = addItem<CourseAR>(tours);
    EXPECT_TRUE(duplicate({course}, tours).empty());
    // The one item left is the source course.
    EXPECT_EQ(tours->items.size(), 1u);
}

TEST_F(ARDuplicates, MediaAreMadeAgainFromTheirAsset) {
    Asset* clip = addAsset("clip.mp4", "video bytes");
    Asset* song = addAsset("song.mp3", "audio bytes");
    // The volume, the aspect lock and the rest are set away from a new video's values (1.0 and
    // true for these two), so a freshly made item with lost settings would be noticed.
    auto* named = addItem<VideoARItem>(objects, "Lobby");
    named->asset.set(clip);
    named->width = 3.0f;
    named->fit = VideoARItem::Contain;
    named->lockAspectRatio = false;
    named->audioConfig.volume = 0.25f;
    named->setPosition(double3(1, 2, 3));
    auto* unnamed = addItem<VideoARItem>(objects, "");
    unnamed->asset.set(clip);
    auto* sound = addItem<AudioARItem>(objects, "Chime");
    sound->asset.set(song);
    sound->audioConfig.isLoop = true;
    // The copies are expected in the order of the sources, and the checks below go by index: 0 is
    // the named video, 1 the unnamed one, 2 the sound.
    const std::vector<Identifiable*> copies = duplicate({named, unnamed, sound}, objects);
    ASSERT_EQ(copies.size(), 3u) << "three in, three out";
    auto* first = dynamic_cast<VideoARItem*>(copies[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "Lobby");
    EXPECT_FLOAT_EQ(first->width, 3.0f);
    EXPECT_EQ(first->fit, VideoARItem::Contain);
    EXPECT_FALSE(first->lockAspectRatio);
    EXPECT_FLOAT_EQ(first->audioConfig.volume, 0.25f);
    EXPECT_EQ(first->getPositionAccurate(), double3(1, 2, 3));
    EXPECT_EQ(first->asset.target(), clip);
    EXPECT_EQ(copies[1]->name, "clip.mp4") << "an unnamed source gives its asset's name";
    auto* audio = dynamic_cast<AudioARItem*>(copies[2]);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->name, "Chime");
    EXPECT_TRUE(audio->audioConfig.isLoop);

    // A video whose asset was deleted gives nothing.
    clip->setRemoved(true);
    // Counted only now, because the first paste has already added to this layer; the comparison
    // must not depend on how many items that was.
    const size_t before = objects->items.size();
    EXPECT_TRUE(duplicate({named}, objects).empty());
    EXPECT_EQ(objects->items.size(), before) << "no item added";
}

// Gives a panel two groups of values. The type, text, image, frame switch and object settings must
// arrive in the copy; the name, font colour and header must not.
TEST_F(ARDuplicates, AnInfoPanelTakesItsSettingsButNotItsLook) {
    Asset* picture = addAsset("picture.png", "picture bytes");
    auto* panel = addItem<InfoPanelARItem>(objects, "Sign");
    panel->infoPanelType = 207;
    panel->text1.texts[0] = "Exit";
    panel->image1.set(picture);
    panel->header.set(picture);
    panel->fontColor = float3(1.0f, 0.0f, 0.0f);
    panel->useFrame = false;
    panel->objectConfig.renderingRange = 9.0f;
    const std::vector<Identifiable*> copies = duplicate({panel}, objects);
    ASSERT_EQ(copies.size(), 1u);
    auto* copy = dynamic_cast<InfoPanelARItem*>(copies[0]);
    ASSERT_NE(copy, nullptr);
    // Unlike a video or a sound, which keep the name of their source, a copied panel starts
    // without one.
    EXPECT_EQ(copy->name, "");
    EXPECT_EQ(copy->infoPanelType, 207);
    EXPECT_EQ(copy->text1.texts[0], "Exit");
    EXPECT_EQ(copy->image1.target(), picture);
    EXPECT_FALSE(copy->useFrame);
    EXPECT_FLOAT_EQ(copy->objectConfig.renderingRange, 9.0f);
    EXPECT_EQ(copy->fontColor, float3(1.0f)) << "a new panel's colour";
    // The header and image1 refer to the same picture, so the empty header comes from the field
    // being left out and not from the asset.
    EXPECT_EQ(copy->header.target(), nullptr);
}
