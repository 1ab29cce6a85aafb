#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tulm {
class Context;
}

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Project;
class Provider;

// The counters of ids handed out that a project's text holds: the project's ("meta"."uid") and each state
// machine's ("incremental"), by the machine's uuid text. They say where the next ids start, not what the work
// holds: an undo takes an object back but not the id it was given, so two texts that differ only in these hold
// the same work, and either read again gives the same objects under the same ids.
struct ProjectIdCounters {
    int32_t project = 0;
    std::vector<std::pair<std::string, int32_t>> machines;
};

// Deletes a project with every object it holds (Project::dispose).
struct ProjectDisposer {
    void operator()(Project* project) const;
};
using ProjectPointer = std::unique_ptr<Project, ProjectDisposer>;

// The `.vlproj` file as a whole: its text parsed without exceptions, a document read into a new project through
// the registered readers, a project written through the registered writers, and a file saved so that a failed
// write never destroys the file that was there. Reading always fills a project of its own: the caller's current
// project is untouched until the caller takes the new one. Main thread only.
class ProjectFile {
public:
    // The text as one JSON value; false with a log line when it is not JSON or nests deeper than
    // Tulm::MaxJsonNesting.
    static bool parse(std::string_view text, nlohmann::json& document);

    // Reads a project or stage record into an object found or made for it: every pending bit set, the class's
    // reader run with the provider, then the object linked into the tree. A record that does not read logs
    // "Loader::Deserialize() -> invalid format" and answers false.
    static bool deserialize(Identifiable& object, const nlohmann::json& document, Provider& provider);

    // A new project read from the document (mode Load), its file path set first so that relative asset paths
    // resolve against the file's folder; null, with the project discarded, when the document does not read.
    static ProjectPointer read(const nlohmann::json& document, Tulm::Context* context, const std::string& path = "");
    // parse, then read.
    static ProjectPointer read(std::string_view text, Tulm::Context* context, const std::string& path = "");
    // The file read as `read` reads its text, without ever holding the text or its whole parsed tree: the
    // document without the layers' item records is parsed first, then the records are parsed on a thread of
    // their own while they are read, each let go once read. Null, with a line saying why, when the file cannot be
    // read, is not JSON, nests deeper than Tulm::MaxJsonNesting or does not read. `checksum`, when given, gets the
    // CRC-32 of the file's bytes.
    static ProjectPointer open(const std::string& path, Tulm::Context* context, uint32_t* checksum = nullptr);
    // A project text that starts `start` bytes into the open regular file `fd` (the caller's, left open), read as
    // `open` reads a file. `path` is the project's own path, which relative asset paths resolve against; `source`
    // names the file in the lines.
    static ProjectPointer openAt(int fd, int64_t start, const std::string& path, const std::string& source,
                                 Tulm::Context* context);

    // The project's record in ordered JSON; false when no writer is registered.
    static bool write(const Project& project, nlohmann::ordered_json& document);
    // The record as text, indented by four: the bytes `write` then a dump with indent 4 gives, made a record at a
    // time.
    static std::string toText(const Project& project);
    // The CRC-32 of the bytes `save` would write now, made a piece at a time and never held whole; each asset
    // gives the checksum it holds (its file is not read again). With `written` the text holds those counters in
    // place of the project's own (a machine it does not name keeps its own); `held`, when given, gets the
    // project's own. False when no writer is registered.
    static bool checksum(const Project& project, uint32_t& crc, const ProjectIdCounters* written = nullptr,
                         ProjectIdCounters* held = nullptr);
    // The counters a save would write now, without making the layers' items.
    static bool idCounters(const Project& project, ProjectIdCounters& counters);
    // Streams the text into a file beside the path, flushes it to disk, then renames it over the path; on any
    // failure the old file stays as it was and a line says why. `checksum`, when given, gets the CRC-32 of the
    // bytes written.
    static bool save(const Project& project, const std::string& path, uint32_t* checksum = nullptr);
    static bool writeFile(const std::string& text, const std::string& path);
};

} // namespace Tulm::Studio::IntegrationUI
