#pragma once

// A project of the studio's classes on the shared engine context and a small builder of its tree, for the tests
// of the document classes and of the rooms above. It registers no class of its own.
#include "SharedContext.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include <gtest/gtest.h>

#include <string>

namespace DocumentTree {

using namespace Tulm::Studio::IntegrationUI;

// A project on the heap with a root group, torn down as the loader would.
class TreeFixture : public ::testing::Test {
protected:
    TreeFixture() : TreeFixture(sharedContext()) {}
    // A project of another engine context (one that draws).
    explicit TreeFixture(Tulm::Context* context) : project(new Project()) {
        project->context = context;
        project->root = project->create<StageGroup>("root");
    }
    ~TreeFixture() override { Project::dispose(project); }

    StageGroup* addGroup(StageGroup* parent, const std::string& name = "") {
        auto* group = project->create<StageGroup>(name);
        attach(group, parent);
        return group;
    }

    Stage* addStage(StageGroup* parent = nullptr, const std::string& name = "") {
        auto* stage = project->create<Stage>(name);
        attach(stage, parent ? parent : project->root);
        return stage;
    }

    Layer* addLayer(Stage* stage, int32_t type = LayerType::General, const std::string& name = "") {
        auto* layer = project->create<Layer>(name);
        layer->setLayerType(type);
        layer->stage = stage;
        layer->getNode()->setParent(stage->getNode());
        stage->layers.push_back(layer);
        stage->pendingFlags |= Stage::LayersChanged;
        return layer;
    }

    template <typename T> T* addItem(Layer* layer, const std::string& name = "") {
        auto* item = project->create<T>(name);
        item->setLayer(layer);
        layer->items.push_back(item);
        layer->pendingFlags |= Layer::ItemsChanged;
        return item;
    }

    // Brings the flat lists and order numbers up to date, as a frame does.
    void frame() {
        project->selection().Update();
        project->update();
    }

    Project* project;

private:
    void attach(StageGroupable* object, StageGroup* parent) {
        object->setGroup(parent);
        parent->members.push_back(object);
        parent->pendingFlags |= StageGroup::MembersChanged;
    }
};

} // namespace DocumentTree
