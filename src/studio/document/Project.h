#pragma once

#include "studio/document/Identifiable.h"
#include "studio/document/LinkRegistry.h"
#include "studio/document/TypeIndex.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// The open document and the registry of its objects: it makes them through their type factories (giving uuid and
// id), indexes them by type with per-type change hashes, counts changes and keeps the link registry. Objects are
// never deleted while it is open; removal is their undoable removed mark. Main thread only, except the id
// counter, which is atomic.
class Project : public Identifiable {
public:
    // Told about every new Identifiable after its initialize; the application shell points it at the enabled
    // expansions.
    using ObjectCreatedHook = void (*)(Project& project, Identifiable& object);

    Project();
    // Releases the project's own tables; the objects they point to are deleted by the teardown, not here.
    ~Project() override;

    const std::type_info& typeInfo() const override { return typeid(Project); }
    const char* typeName() const override { return "Project"; }
    const char* typeLabel() const override { return "Project"; }

    const Project* asProject() const override { return this; }
    Project* asProject() override { return this; }
    bool isProject() const override { return true; }

    // A new object of the class in this project, or null when the class has no factory. An Identifiable gets the
    // uuid (a new random one when nil), the id (the next one when -1) and the name, is initialized and announced;
    // every object is then registered.
    Statable* create(const std::type_info& type, const std::string& name, int32_t id, const Uuid& uuid);
    void registerObject(Statable* object);
    bool isRegistered(const Statable* object) const { return types.isRegistered(object); }

    TypeIndex& typeIndex() { return types; }
    const TypeIndex& typeIndex() const { return types; }
    LinkRegistry& linkRegistry() { return links; }

    // Incremented by every touch of an object of this project.
    int32_t changeCounter() const { return changes; }
    // Counts one change and answers the new counter value.
    int32_t countChange() { return ++changes; }

    // The last id handed out.
    int32_t uidCounter() const { return uid.load(); }
    void setUidCounter(int32_t value) { uid.store(value); }

    static void setObjectCreatedHook(ObjectCreatedHook hook);

private:
    TypeIndex types;
    LinkRegistry links;
    std::atomic<int32_t> uid{0};
    int32_t changes = 0;
};

} // namespace Tulm::Studio::IntegrationUI
