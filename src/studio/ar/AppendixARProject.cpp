#include "studio/ar/AppendixARProject.h"

#include "studio/ar/ARTypeFactories.h"
#include "studio/ar/PathFinderContext.h"
#include "studio/schema/DocumentHolder.h"
#include "studio/schema/DocumentTemplateRegistry.h"

#include <nlohmann/json.hpp>

namespace Tulm::Studio::IntegrationUI {

AppendixARProject::AppendixARProject()
    : pathFinder(std::make_unique<PathFinderContext>()),
      misc(DocumentHolder::fromTemplate(DocumentTemplateRegistry::find(typeid(AppendixARProjectMisc)))),
      fsm(std::make_unique<nlohmann::json>(nlohmann::json::object())) {}

AppendixARProject::~AppendixARProject() = default;

TypeFactoryBase* AppendixARProject::typeFactory() const {
    return &AppendixARProjectTypeFactory::instance();
}

} // namespace Tulm::Studio::IntegrationUI
