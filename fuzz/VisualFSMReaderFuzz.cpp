// The state-machine document's reader and writer: the nesting gate and the parse without exceptions, then
// LoadFSMProject, which must refuse what it cannot read without crashing or throwing. What it reads must write in
// both versions as valid JSON that reads again, and writing what was read back must then be stable.
//
// Input: a state-machine document's text.
#include "QuietLogger.h"
#include "Tulm/Core/JsonNesting.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/FSMProjectFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

using Tulm::VisualFSM::FSMProject;

// The written text, with the machines (which come in no defined order) sorted by uuid.
std::string written(FSMProject& project, int version) {
    nlohmann::ordered_json out;
    if (!Tulm::VisualFSM::SaveFSMProject(project, out, version)) {
        std::abort();
    }
    auto& machines = out["FSMs"];
    std::sort(machines.begin(), machines.end(), [](const auto& a, const auto& b) {
        return a["uuid"].template get<std::string>() < b["uuid"].template get<std::string>();
    });
    // Strict: a text the writer made must be valid UTF-8.
    return out.dump();
}

std::unique_ptr<FSMProject> readAgain(const std::string& text) {
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    std::unique_ptr<FSMProject> project;
    if (document.is_discarded() || !Tulm::VisualFSM::LoadFSMProject(project, document)) {
        std::abort();
    }
    return project;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (QuietLogger::install(), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!Tulm::jsonNestingWithin(text)) {
        return 0;
    }
    const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) {
        return 0;
    }
    std::unique_ptr<FSMProject> project;
    if (!Tulm::VisualFSM::LoadFSMProject(project, document)) {
        if (project) {
            std::abort(); // a refused document leaves the slot as it was
        }
        return 0;
    }
    for (int version : {3, 4}) {
        // The first write settles what a read changes (older trigger ids, fresh uuids, the writer's defaults).
        std::unique_ptr<FSMProject> second = readAgain(written(*project, version));
        const std::string settled = written(*second, version);
        std::unique_ptr<FSMProject> third = readAgain(settled);
        if (written(*third, version) != settled) {
            std::abort();
        }
    }
    return 0;
}
