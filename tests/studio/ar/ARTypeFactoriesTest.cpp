// The thirteen AR factories: registered under their class names before the document classes, so they hold the
// type bits 1 to 4096 in order, and make objects with the defaults of their classes.
#include "studio/ar/ARTypeFactories.h"

#include "ARFixture.h"
#include "studio/ar/AppendixARModel.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/AppendixARStage.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/InfoPanelARItem.h"
#include "studio/ar/PathFinderConfigAR.h"
#include "studio/ar/VideoARItem.h"
#include "studio/document/TypeFactoryRegistry.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ARTest;

namespace {

using ARTypeFactories = ProjectFixture;

} // namespace

TEST_F(ARTypeFactories, ThirteenNamesWithTheFirstThirteenBits) {
    const char* names[] = {"AppendixARProject", "AppendixARModel", "AppendixARStage", "AppendixARCustomRange",
                           "IndicatorConfigAR", "PathFinderConfigAR", "POIConfigAR", "POIStyleAR",
                           "TourAR", "CourseAR", "VideoARItem", "AudioARItem", "InfoPanelARItem"};
    const TypeFactoryRegistry& registry = TypeFactoryRegistry::instance();
    for (uint32_t i = 0; i < std::size(names); ++i) {
        const std::type_info& type = registry.typeByName(names[i]);
        ASSERT_NE(type, typeid(void)) << names[i];
        TypeFactoryBase* factory = registry.find(type);
        ASSERT_NE(factory, nullptr) << names[i];
        EXPECT_STREQ(factory->typeName(), names[i]);
        EXPECT_EQ(factory->typeBit(), 1u << i) << names[i];
        EXPECT_EQ(factory->typeBit(), factory->typeBit());
        EXPECT_EQ(registry.typeNameOf(type), names[i]);
        std::unique_ptr<Statable> made(factory->create());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->typeInfo(), type) << names[i];
        EXPECT_STREQ(made->typeName(), names[i]);
        EXPECT_EQ(made->typeFactory(), factory);
        EXPECT_EQ(made->project(), nullptr);
    }
    // The document classes follow, from bit 13 on.
    EXPECT_EQ(registry.typeBitByName("Project"), 1u << 13);
    EXPECT_EQ(registry.typeBitByName("AnnotationItem"), 1u << 27);
}

TEST_F(ARTypeFactories, CreateGivesTheClassesDefaults) {
    std::unique_ptr<PathFinderConfigAR> path(
        static_cast<PathFinderConfigAR*>(PathFinderConfigARTypeFactory::instance().create()));
    EXPECT_FLOAT_EQ(path->config.pathSearchRadius, 10.0f);
    EXPECT_FLOAT_EQ(path->config.stepBackDistance, 0.5f);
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
    EXPECT_EQ(panel->getNode()->flags & 0xa0000u, 0xa0000u);
}
