#include "studio/document/ProjectFile.h"

#include "studio/document/Project.h"
#include "studio/document/Provider.h"
#include "studio/document/SerializerRegistry.h"

#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Tulm::Studio::IntegrationUI {

void ProjectDisposer::operator()(Project* project) const {
    Project::dispose(project);
}

bool ProjectFile::parse(std::string_view text, nlohmann::json& document) {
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
    if (!reader || !reader->deserialize(mostDerived(&object), &document, &provider, nullptr)) {
        Tulm::Logger::fatal("Loader::Deserialize() -> invalid format");
        return false;
    }
    provider.attach(&object);
    return true;
}

ProjectPointer ProjectFile::read(const nlohmann::json& document, Tulm::Context* context, const std::string& path) {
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
    document = nullptr;
    return writer && writer->serialize(&project, &document, nullptr);
}

std::string ProjectFile::toText(const Project& project) {
    nlohmann::ordered_json document;
    if (!write(project, document)) {
        return {};
    }
    // Invalid UTF-8 in a name must not end the program (dump throws on it by default).
    return document.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool ProjectFile::save(const Project& project, const std::string& path) {
    const std::string text = toText(project);
    if (text.empty()) {
        Tulm::Logger::fatal("ProjectFile::save() -> nothing to write : {}", path);
        return false;
    }
    return writeFile(text, path);
}

bool ProjectFile::writeFile(const std::string& text, const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string aside = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(aside.data());
    if (fd < 0) {
        Tulm::Logger::fatal("ProjectFile::writeFile() -> cannot create a file beside : {}, {}", path,
                            std::strerror(errno));
        return false;
    }
    bool ok = true;
    const char* data = text.data();
    size_t left = text.size();
    while (ok && left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        ok = written > 0;
        if (ok) {
            data += written;
            left -= static_cast<size_t>(written);
        }
    }
    // The file keeps the permissions of the one it replaces (mkstemp makes it private); a new one gets the
    // usual ones under the process's mask.
    struct stat previous {};
    mode_t mode = 0;
    if (::stat(path.c_str(), &previous) == 0) {
        mode = previous.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int error = ok ? 0 : errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(aside.c_str(), path.c_str()) != 0) {
        Tulm::Logger::fatal("ProjectFile::writeFile() -> write failed, previous file kept : {}, {}", path,
                            std::strerror(error ? error : errno));
        ::unlink(aside.c_str());
        return false;
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
