/*
 * Gives each test a fresh project to fill and export. The constructor builds the root group and
 * stage; a test then adds layers and items, shapes them with square(), calls frame() where order
 * numbers matter, and hands the objects to exportTargets(). Options go in, and the failed features
 * come back, through the same struct.
 */
#pragma once

// A project to export and import GeoJSON with: one stage, layers of the kinds a test asks for, and helpers that
// run the exporter into a JSON value or a file.
#include "ProjectFileTestSupport.h"
#include "ScratchFolder.h"
#include "studio/document/ExporterGeoJSON.h"
#include "studio/document/ImporterGeoJSON.h"

#include <gtest/gtest.h>

namespace GeoJSONTest {

using namespace Tulm::Studio::IntegrationUI;
using nlohmann::json;
using nlohmann::ordered_json;
using ProjectFileTest::Builder;
using Tulm::Impl::Feature;

class GeoJSONFixture : public ::testing::Test {
protected:
    GeoJSONFixture() : project(new Project()), build{*project} {
        project->context = sharedContext();
        project->root = project->create<StageGroup>("Root");
        project->stageGroups.push_back(project->root);
        stage = build.stage(project->root, "Ground");
    }

    Layer* layer(int32_t type, const std::string& name) { return build.layer(stage, type, name); }

    // Brings order numbers up to date, as a frame does.
    void frame() {
        // Every layer is flagged by hand, so the update covers them whatever the test changed.
        stage->pendingFlags |= Stage::LayersChanged;
        for (Layer* l : stage->layers) {
            l->pendingFlags |= Layer::ItemsChanged;
        }
        project->selection().Update();
        project->update();
    }

    // Runs from (x0, z0) towards +x and -z: 1, 2 and size 3 give x 1 to 4 and z 2 to -1. A second
    // call on the same item appends another ring.
    static GeometryItem* square(GeometryItem* item, double x0, double z0, double size) {
        Feature& f = item->shape()->feature;
        f.setKind(Tulm::Impl::FeatureType::Polygons);
        const Feature::Vertex ring[] = {{x0, 0, z0}, {x0 + size, 0, z0}, {x0 + size, 0, z0 - size}, {x0, 0, z0 - size}};
        Feature::appendSegment(f, Tulm::Impl::SegmentType::Ring, ring, 4);
        return item;
    }

    ordered_json exportTargets(std::vector<const Identifiable*> targets, ExporterGeoJSON::Options* options = nullptr) {
        ExporterGeoJSON exporter;
        exporter.targets = std::move(targets);
        // Only these four fields reach the exporter; a test that sets another option must add it
        // here.
        if (options) {
            exporter.options.identifierType = options->identifierType;
            exporter.options.annotationPolygonType = options->annotationPolygonType;
            exporter.options.transformer = options->transformer;
            exporter.options.transform = options->transform;
        }
        ordered_json out;
        EXPECT_TRUE(exporter.write(out));
        if (options) {
            options->failedFeatures = exporter.options.failedFeatures;
        }
        return out;
    }

    // Must stay declared before build, which is initialised from it.
    ProjectPointer project;
    Builder build;
    Stage* stage = nullptr;
};

// ordered_json keeps insertion order, so a test can compare the order of members too.
inline std::vector<std::string> keysOf(const ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

} // namespace GeoJSONTest
