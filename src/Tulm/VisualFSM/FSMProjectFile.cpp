/*
 * Turns a project into a versioned JSON document and back. The version asked for picks the writer,
 * and the document itself picks the reader; both report trouble through an error mark and a
 * message that goes to the log.
 */
#include "Tulm/VisualFSM/FSMProjectFile.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/VisualFSM/Deserializer.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/Serializer.h"

#include <nlohmann/json.hpp>

namespace Tulm::VisualFSM {

bool SaveFSMProject(FSMProject& project, nlohmann::ordered_json& out, int version) {
    out = nullptr;
    const std::unique_ptr<SerializerBase> writer = SerializerBase::create(version);
    if (!writer->serialize(project, out) || writer->error) {
        Logger::fatal("VisualFSM::SaveFSMProject() -> faild to serialize : {}", writer->message);
        return false;
    }
    out["version"] = writer->version();
    project.noDocument = false;
    return true;
}

bool LoadFSMProject(std::unique_ptr<FSMProject>& slot, const nlohmann::json& document) {
    if (document.is_null() || ((document.is_object() || document.is_array()) && document.empty())) {
        slot = std::make_unique<FSMProject>();
        slot->noDocument = true;
        return true;
    }
    const std::unique_ptr<DeserializerBase> reader = DeserializerBase::create(document);
    // Read into a project of its own first, so the slot changes only after success.
    std::unique_ptr<FSMProject> project = reader->deserialize(document);
    if (reader->error || !project) {
        Logger::fatal("VisualFSM::LoadFSMProject() -> faild to deserialize : {}", reader->message);
        return false;
    }
    // Destroys the project the slot held, with its components.
    slot = std::move(project);
    return true;
}

} // namespace Tulm::VisualFSM
