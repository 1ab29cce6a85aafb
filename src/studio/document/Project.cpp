#include "studio/document/Project.h"

#include "studio/document/TypeFactoryBase.h"
#include "studio/document/TypeFactoryRegistry.h"

namespace Tulm::Studio::IntegrationUI {

namespace {

Project::ObjectCreatedHook& objectCreatedHook() {
    static Project::ObjectCreatedHook hook = nullptr;
    return hook;
}

} // namespace

Project::Project() {
    owningProject = this;
    id = 0;
}

Project::~Project() = default;

void Project::setObjectCreatedHook(ObjectCreatedHook hook) {
    objectCreatedHook() = hook;
}

Statable* Project::create(const std::type_info& type, const std::string& name, int32_t objectId,
                          const Uuid& objectUuid) {
    TypeFactoryBase* factory = TypeFactoryRegistry::instance().find(type);
    if (!factory) {
        return nullptr;
    }
    Statable* object = factory->create();
    if (!object) {
        return nullptr;
    }
    object->owningProject = this;
    if (Identifiable* identifiable = object->asIdentifiable()) {
        identifiable->uuid = objectUuid.isNil() ? generateUuid() : objectUuid;
        identifiable->id = objectId != -1 ? objectId : uid.fetch_add(1) + 1;
        identifiable->name = name;
        identifiable->initialize();
        if (ObjectCreatedHook hook = objectCreatedHook()) {
            hook(*this, *identifiable);
        }
    }
    registerObject(object);
    return object;
}

void Project::registerObject(Statable* object) {
    types.registerObject(object);
}

} // namespace Tulm::Studio::IntegrationUI
