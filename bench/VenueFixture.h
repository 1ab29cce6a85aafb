#pragma once

// A large venue as the project-file benchmarks open and save it: `rooms` six-vertex polygons and as many POIs,
// each POI linked to its room, over four stages of a rooms layer and a POI layer each. The size comes from the
// environment (VELMORA_VENUE_ITEMS, rooms and POIs each) so that a brief CI run stays quick; 100000 is the venue
// the figures are quoted for.
#include "studio/document/GeometryItem.h"
#include "studio/document/Layer.h"
#include "studio/document/POIItem.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include <cstdlib>
#include <random>
#include <string>

namespace VenueFixture {

using namespace Tulm::Studio::IntegrationUI;

constexpr int DefaultItems = 2000;
constexpr int Stages = 4;

inline int venueItems() {
    const char* value = std::getenv("VELMORA_VENUE_ITEMS");
    const long items = value ? std::strtol(value, nullptr, 10) : 0;
    return items > 0 ? static_cast<int>(items) : DefaultItems;
}

inline ProjectPointer makeVenue(int rooms) {
    ProjectPointer project(new Project());
    project->root = project->create<StageGroup>("Root");
    project->stageGroups.push_back(project->root);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> along(0.0, 800.0);
    int made = 0;
    for (int s = 0; s < Stages; ++s) {
        auto* stage = project->create<Stage>("Floor " + std::to_string(s));
        stage->setGroup(project->root);
        stage->elevation = 4.5 * s;
        project->root->members.push_back(stage);
        project->stages.push_back(stage);
        auto* roomLayer = project->create<Layer>("Rooms");
        auto* poiLayer = project->create<Layer>("POI");
        for (Layer* layer : {roomLayer, poiLayer}) {
            layer->stage = stage;
            stage->layers.push_back(layer);
        }
        const int here = rooms / Stages + (s < rooms % Stages ? 1 : 0);
        for (int i = 0; i < here; ++i, ++made) {
            const double x = along(random), z = -along(random);
            auto* room = project->create<GeometryItem>("Room " + std::to_string(made));
            auto& feature = room->shape()->feature;
            feature.setKind(Tulm::Impl::FeatureType::Polygons);
            // An L-shaped room: six corners.
            const Tulm::Impl::Feature::Vertex ring[] = {
                {x, 0, z},           {x + 6.25, 0, z},     {x + 6.25, 0, z - 2.5},
                {x + 3, 0, z - 2.5}, {x + 3, 0, z - 5.75}, {x, 0, z - 5.75}};
            Tulm::Impl::Feature::appendSegment(feature, Tulm::Impl::SegmentType::Ring, ring, 6);
            room->setLayer(roomLayer);
            roomLayer->items.push_back(room);

            auto* poi = project->create<POIItem>("");
            poi->displayText.texts[0] = "Shop " + std::to_string(made);
            poi->fullText.texts[0] = "Shop number " + std::to_string(made) + ", floor " + std::to_string(s);
            poi->category = 4020 + made % 7;
            poi->setPosition(double3(x + 1.5, 0.0, z - 1.25));
            poi->setLinkedGeometry(room);
            poi->setLayer(poiLayer);
            poiLayer->items.push_back(poi);
        }
    }
    return project;
}

} // namespace VenueFixture
