// The documents the AR expansion carries: each parses (jq as the oracle), the three templates are registered and
// give the defaults their objects start with, and "Stage (Tour)" builds the tour stage.
#include "studio/ar/ARDocuments.h"

#include "ARFixture.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/AppendixARStage.h"
#include "studio/ar/IndicatorConfigAR.h"
#include "studio/ar/POIConfigAR.h"
#include "studio/ar/TourAR.h"
#include "studio/core/StageTemplateRegistry.h"
#include "studio/editing/StageAction.h"
#include "studio/interchange/StudioProjectFixture.h"
#include "studio/schema/DocumentHolder.h"
#include "studio/schema/DocumentTemplateRegistry.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace ARTest;
using nlohmann::ordered_json;

namespace {

// A null holder gives a JSON null, so a comparison with it fails in the test instead of crashing.
ordered_json documentOf(const DocumentHolder* holder) {
    ordered_json out;
    if (holder) {
        holder->toJson(out);
    }
    return out;
}

// An element without a name is listed as "?", which keeps the list's length and order visible in a
// failed comparison.
std::vector<std::string> names(const ordered_json& list) {
    std::vector<std::string> out;
    for (const auto& element : list) {
        out.push_back(element.value("name", std::string("?")));
    }
    return out;
}

using ARDocuments = ProjectFixture;
using ARDocumentsInStudio = StudioProjectFixture;

} // namespace

TEST_F(ARDocuments, EveryDocumentIsJSONToJq) {
    // The shell's own lookup decides whether jq can be run; without it the test is skipped, not
    // failed.
    if (std::system("command -v jq >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "jq is not installed";
    }
    for (ARDocument document : {ARDocument::MiscTemplate, ARDocument::ProjectAppendix, ARDocument::StageTour,
                                ARDocument::IndicatorTemplate, ARDocument::POIConfigTemplate}) {
        const std::string_view text = arDocumentText(document);
        ASSERT_FALSE(text.empty()) << int(document);
        const auto path = folder / "document.json";
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before jq opens the file. Each pass overwrites the one before.
        std::ofstream(path, std::ios::binary) << text;
        // With -e, jq's exit status follows its last output: 0 for true, non-zero for false. Text
        // that does not parse and a valid document that is not an object therefore both fail here.
        EXPECT_EQ(std::system(("jq -e 'type == \"object\"' '" + path.string() + "' >/dev/null").c_str()), 0)
            << int(document);
    }
}

TEST_F(ARDocuments, TheTemplatesGiveTheDefaults) {
    EXPECT_NE(DocumentTemplateRegistry::find(typeid(AppendixARProjectMisc)), nullptr);
    EXPECT_EQ(DocumentTemplateRegistry::find(typeid(AppendixARStage)), nullptr) << "no template for this class";

    // A new indicator configuration: two ground, six turn-spot, four indoor and three next-step models, in order.
    auto* indicator = project->create<IndicatorConfigAR>("indicator");
    // The lines below read through this pointer, so the test stops here if the template gave no
    // document.
    ASSERT_NE(indicator->document, nullptr);
    const ordered_json config = documentOf(indicator->document.get());
    EXPECT_EQ(config["nodeSpacing"], 1.5);
    EXPECT_EQ(config["dynamicNodeGeneration"], true);
    EXPECT_EQ(names(config["ground"]["models"]), (std::vector<std::string>{"front", "rear"}));
    EXPECT_EQ(names(config["turnspot"]["models"]),
              (std::vector<std::string>{"left", "right", "straight", "up", "down", "destination"}));
    EXPECT_EQ(names(config["indoor"]["models"]), (std::vector<std::string>{"arrow", "branch", "left", "destination"}));
    EXPECT_EQ(names(config["nextstep"]["models"]), (std::vector<std::string>{"arrow", "dot", "text"}));
    // Index 5 is the last of the six turn-spot models, "destination", and its type number equals
    // its place in the list.
    EXPECT_EQ(config["turnspot"]["models"][5]["asset"], "Contents/Indicator/TurnSpot_Destination.glb");
    EXPECT_EQ(config["turnspot"]["models"][5]["type"], 5);
    EXPECT_EQ(config["nextstep"]["numberOfDots"], 15);
    // Two configurations have documents of their own.
    auto* other = project->create<IndicatorConfigAR>("other");
    EXPECT_NE(other->document.get(), indicator->document.get());
    EXPECT_EQ(other->document->format, indicator->document->format) << "the template's format is shared";

    // Untyped numbers with a fraction are float fields, written as the float's double value.
    const ordered_json poi = documentOf(project->create<POIConfigAR>("poi")->document.get());
    // 1.8f widened to double is 1.7999999523162842, so a plain 1.8 would not compare equal; 3.0
    // and 7.0 are exact in both types. An ordered_json also compares its keys in order, so this
    // checks the order of the fields as well.
    EXPECT_EQ(poi, (ordered_json{{"actionRange", 3.0},
                                 {"renderingRange", 7.0},
                                 {"baseHeight", double(1.8f)},
                                 {"scale", double(0.66f)},
                                 {"isSemantic", true}}));

    // The project's "misc" settings: the two guide popups, not the element template "UI_".
    AppendixARProject appendix;
    const ordered_json misc = documentOf(appendix.misc.get())["misc"];
    EXPECT_EQ(names(misc["popup"]), (std::vector<std::string>{"UI_Scanning", "UI_VL_Pass"}));
    EXPECT_EQ(misc["popup"][0]["asset"], "Contents/Guide/Popup/UI_Scanning.glb");
    EXPECT_EQ(misc["app"]["statusBar"]["iconName"], "Pin_White");
    EXPECT_EQ(misc["map"]["pathIndicator"]["foregroundColor"], ordered_json::parse("[102, 178, 255, 255]"));
    // The state machine is an empty object at the start, not a null.
    EXPECT_EQ(appendix.fsm->dump(), "{}");
}

TEST_F(ARDocumentsInStudio, StageTourGivesFourImmutableLayersAndATour) {
    // The project has to exist before project() is used below.
    ASSERT_NE(makeProject(), nullptr);
    ASSERT_NE(Tulm::Studio::StageTemplateRegistry::find(kStageTourTemplate), nullptr);
    // Counted before the stage is made, so that an asset created for one of the empty links would
    // show as a difference afterwards.
    const size_t assetsBefore = project()->assets.size();
    Stage* stage = StageAction::CreateStageFromTemplate(kStageTourTemplate, project());
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->name, "Stage (Tour)");
    EXPECT_EQ(stage->usage, 1);
    // The template's empty links name nothing: no empty asset is made for the map, light or height field.
    const auto* appendix = static_cast<const AppendixARStage*>(stage->findAppendix(typeid(AppendixARStage)));
    ASSERT_NE(appendix, nullptr);
    EXPECT_EQ(appendix->map.target(), nullptr);
    EXPECT_EQ(appendix->ibl.target(), nullptr);
    EXPECT_EQ(appendix->hf.target(), nullptr);
    EXPECT_EQ(appendix->indicatorConfig.target(), nullptr);
    EXPECT_EQ(appendix->pathFinderConfig.target(), nullptr);
    EXPECT_EQ(appendix->poiConfig.target(), nullptr);
    EXPECT_EQ(project()->assets.size(), assetsBefore);
    struct Expected {
        const char* name;
        int32_t layerType;
        int32_t usage;
    } expected[] = {{"Custom Range", LayerType::Shape, 1},
                    {"Route", LayerType::Route, 0},
                    {"Tour", LayerType::Tour, 0},
                    {"3D Object", LayerType::Object, 0}};
    // Stops before the loop if the number differs, because the loop uses the same index for both
    // lists. The order of the layers is thus part of what is checked.
    ASSERT_EQ(stage->layers.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Layer* layer = stage->layers[i];
        EXPECT_EQ(layer->name, expected[i].name);
        EXPECT_EQ(layer->layerType, expected[i].layerType) << expected[i].name;
        EXPECT_EQ(layer->usage, expected[i].usage) << expected[i].name;
        // Only the one bit is tested, so other state flags on the layer do not matter.
        EXPECT_NE(layer->state & Statable::Immutable, 0u) << expected[i].name;
        // Compares two yes-or-no answers, so it checks both directions: the tour layer has the
        // appendix, and the other three do not.
        EXPECT_EQ(layer->hasAppendix(typeid(TourAR)), layer->layerType == LayerType::Tour) << expected[i].name;
    }
    // Layer 2 is the tour layer in the table above. The lookup finds its appendix, and answers
    // null for the stage itself and for the route layer.
    EXPECT_EQ(TourAR::of(stage->layers[2]), stage->layers[2]->findAppendix(typeid(TourAR)));
    EXPECT_EQ(TourAR::of(stage), nullptr);
    EXPECT_EQ(TourAR::of(stage->layers[1]), nullptr);
}
