/*
 * Turns project text into a Project and a Project back into text, leaving the format itself to the
 * registered readers and writers and to the streaming helpers. Reading goes from text through
 * parse to a JSON document, then into a new Project that a Provider in Load mode serves while
 * deserialize runs the reader. Saving streams the text into a file beside the target and commits
 * it as the last step. Failures while parsing, reading or saving are logged here and reported as
 * false or null.
 */
#include "studio/document/ProjectFile.h"

#include "studio/document/Project.h"
#include "studio/document/Provider.h"
#include "studio/document/SerializerRegistry.h"
#include "studio/document/detail/ProjectTextStream.h"
#include "Tulm/Core/AsideFile.h"

#include "Tulm/Core/JsonNesting.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Core/ReplaceFile.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace Tulm::Studio::IntegrationUI {

// The destructor of Project leaves its objects alone, so the default deleter of unique_ptr would
// not be enough.
void ProjectDisposer::operator()(Project* project) const {
    Project::dispose(project);
}

bool ProjectFile::parse(std::string_view text, nlohmann::json& document) {
    // Checked on the raw text, before a tree is built from it.
    if (!Tulm::jsonNestingWithin(text)) {
        document = nullptr;
        Tulm::Logger::fatal("ProjectFile::parse() -> nested deeper than {} levels : {} bytes", Tulm::MaxJsonNesting,
                            text.size());
        return false;
    }
    // The last argument turns exceptions off, so bad text such as a lone "{" comes back as a
    // discarded value, replaced by null below. The text "null" also gives null but answers true:
    // the result tells them apart, not the document.
    document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) {
        document = nullptr;
        Tulm::Logger::fatal("ProjectFile::parse() -> not a JSON document : {} bytes", text.size());
        return false;
    }
    return true;
}

bool ProjectFile::deserialize(Identifiable& object, const nlohmann::json& document, Provider& provider) {
    object.pendingFlags = 0xFFFFFFFFu;
    DeserializerBase* reader = findProjectReader(object.typeInfo());
    // The reader is picked by the object's runtime type, so it gets the address mostDerived
    // answers rather than that of the Identifiable base.
    if (!reader || !reader->deserialize(mostDerived(&object), &document, &provider, nullptr)) {
        Tulm::Logger::fatal("Loader::Deserialize() -> invalid format");
        return false;
    }
    // Reached after a successful read alone: a record that fails is not linked into the tree.
    provider.attach(&object);
    return true;
}

ProjectPointer ProjectFile::read(const nlohmann::json& document, Tulm::Context* context, const std::string& path) {
    // Owned from the start, so a failed read disposes of the project along with the objects made
    // so far. The provider, declared later, is destroyed before it.
    ProjectPointer project(new Project());
    project->context = context;
    project->filePath = path;
    Provider provider;
    provider.setProject(project.get(), Provider::Load);
    if (!deserialize(*project, document, provider)) {
        Tulm::Logger::fatal("ProjectFile::read() -> invalid format : {}", path);
        return nullptr;
    }
    return project;
}

ProjectPointer ProjectFile::read(std::string_view text, Tulm::Context* context, const std::string& path) {
    nlohmann::json document;
    if (!parse(text, document)) {
        return nullptr;
    }
    return read(document, context, path);
}

bool ProjectFile::write(const Project& project, nlohmann::ordered_json& document) {
    SerializerBase* writer = findProjectWriter(typeid(Project));
    // Cleared first, so that without a writer the caller gets null and not an earlier content.
    document = nullptr;
    return writer && writer->serialize(&project, &document, nullptr);
}

std::string ProjectFile::toText(const Project& project) {
    std::string text;
    // The text may be partly made when streaming fails; it is dropped, and an empty string tells
    // the caller of the failure.
    if (!streamProjectText(project, text, nullptr)) {
        return {};
    }
    return text;
}

bool ProjectFile::checksum(const Project& project, uint32_t& crc, const ProjectIdCounters* written,
                           ProjectIdCounters* held) {
    return streamProjectChecksum(project, crc, written, held);
}

bool ProjectFile::idCounters(const Project& project, ProjectIdCounters& counters) {
    return readProjectIdCounters(project, counters);
}

bool ProjectFile::save(const Project& project, const std::string& path, uint32_t* checksum) {
    // Asked before the file is opened, so that a project nobody can write leaves no file beside
    // the target.
    if (!findProjectWriter(typeid(Project))) {
        Tulm::Logger::fatal("ProjectFile::save() -> nothing to write : {}", path);
        return false;
    }
    Tulm::AsideFile file;
    if (!file.open(path, Tulm::FileMode::KEEP)) {
        Tulm::Logger::fatal("ProjectFile::save() -> cannot create a file beside : {}, {}", path,
                            std::strerror(file.error()));
        return false;
    }
    // The text goes to the file as it is made, never whole in memory.
    std::string buffer;
    // The order matters: commit runs only after the whole text has been streamed, so a text cut
    // short does not replace the previous file.
    if (!streamProjectText(project, buffer, &file) || !file.commit()) {
        file.discard();
        const int error = file.error();
        // An error of zero means the file side reported nothing, so the message blames the
        // project's writing instead.
        Tulm::Logger::fatal("ProjectFile::save() -> write failed, previous file kept : {}, {}", path,
                            error ? std::strerror(error) : "the project does not write");
        return false;
    }
    // Set on success only; after a failure the caller's value is unchanged.
    if (checksum) {
        *checksum = file.crc();
    }
    return true;
}

// For text already whole in memory. Both failures answer false and differ just in the log line:
// one for the file beside the target, one for whatever fails after it.
bool ProjectFile::writeFile(const std::string& text, const std::string& path) {
    const Tulm::FileReplaced replaced = Tulm::replaceFile(path, text, Tulm::FileMode::KEEP);
    if (replaced.failure == Tulm::FileReplaced::CREATE_ASIDE) {
        Tulm::Logger::fatal("ProjectFile::writeFile() -> cannot create a file beside : {}, {}", path,
                            std::strerror(replaced.error));
        return false;
    }
    if (!replaced) {
        Tulm::Logger::fatal("ProjectFile::writeFile() -> write failed, previous file kept : {}, {}", path,
                            std::strerror(replaced.error));
        return false;
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
