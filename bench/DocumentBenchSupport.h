#pragma once

// What the document benchmarks share: an idle item kind, the engine context its nodes live in and a project of one
// stage and layer.
#include "studio/core/GlobalContext.h"
#include "studio/commands/CommandContext.h"
#include "studio/document/DocumentTypeFactories.h"
#include "studio/document/ItemNodable.h"
#include "studio/document/ItemNode.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/TypeFactoryRegistry.h"

#include "Tulm/Core/Context.h"
#include "Tulm/Runtime/ContextFactory.h"

#include <chrono>

namespace DocumentBench {

using namespace Tulm::Studio::IntegrationUI;

// An idle nodable item: its update has nothing pending, as most items in most frames.
class BenchItem : public ItemNodable {
public:
    BenchItem() { itemType = 2; }
    const std::type_info& typeInfo() const override { return typeid(BenchItem); }
    TypeFactoryBase* typeFactory() const override;
    void initialize() override { createNode(); }
};

class BenchItemFactory final : public DocumentTypeFactory<BenchItem, BenchItemFactory> {
public:
    const char* typeName() const override { return "BenchItem"; }
    Statable* create() const override { return new BenchItem(); }
};

inline TypeFactoryBase* BenchItem::typeFactory() const {
    return &BenchItemFactory::instance();
}

inline const bool registeredBenchItem = [] {
    TypeFactoryRegistry::instance().add(typeid(BenchItem), &BenchItemFactory::instance(), "BenchItem");
    return true;
}();

// Item nodes live in an engine context: one with every manager, as the studio has.
inline Tulm::Context* engineContext() {
    static Tulm::Context* context = Tulm::ContextFactory::create(nullptr, 4).release();
    return context;
}

// A new empty project as the editor's current one, and its end with the map editor's history cleared.
inline Project* makeCurrentProject() {
    auto* project = new Project();
    project->context = engineContext();
    project->root = project->create<StageGroup>("root");
    Tulm::Studio::GlobalContext::Instance()->SetProject(project);
    return project;
}
inline void disposeCurrentProject(Project* project) {
    CommandContext::Instance().manager.clear();
    Tulm::Studio::GlobalContext::Instance()->SetProject(nullptr);
    Project::dispose(project);
}

// A new project in the engine context with one stage holding one layer; the project is the caller's to dispose.
inline Layer* projectWithOneLayer(Project*& project) {
    project = new Project();
    project->context = engineContext();
    project->root = project->create<StageGroup>("root");
    Stage* stage = project->create<Stage>("Stage");
    stage->setGroup(project->root);
    project->root->members.push_back(stage);
    Layer* layer = project->create<Layer>("Layer");
    layer->stage = stage;
    layer->getNode()->setParent(stage->getNode());
    stage->layers.push_back(layer);
    return layer;
}

inline double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace DocumentBench
