#include "studio/document/DocumentTypeFactories.h"

#include "studio/document/Asset.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/TypeFactoryRegistry.h"

namespace Tulm::Studio::IntegrationUI {

template <typename T, typename Self> Statable* DocumentTypeFactory<T, Self>::create() const {
    return new T(); // owned by the caller, then by the project
}

template class DocumentTypeFactory<Project, ProjectTypeFactory>;
template class DocumentTypeFactory<Asset, AssetTypeFactory>;
template class DocumentTypeFactory<Stage, StageTypeFactory>;
template class DocumentTypeFactory<StageGroup, StageGroupTypeFactory>;
template class DocumentTypeFactory<Layer, LayerTypeFactory>;

void registerDocumentTypeFactories(TypeFactoryRegistry& registry) {
    registry.add(typeid(Project), &ProjectTypeFactory::instance(), "Project");
    registry.add(typeid(Asset), &AssetTypeFactory::instance(), "Asset");
    registry.add(typeid(Stage), &StageTypeFactory::instance(), "Stage");
    registry.add(typeid(StageGroup), &StageGroupTypeFactory::instance(), "StageGroup");
    registry.add(typeid(Layer), &LayerTypeFactory::instance(), "Layer");
}

} // namespace Tulm::Studio::IntegrationUI
