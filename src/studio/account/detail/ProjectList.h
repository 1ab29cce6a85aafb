#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// The organisation's project list as the server answers it (`/api/v1/app/project/list`), read into plain records
// on the request pool's thread, so that the main thread only takes the result: a long answer never holds a frame,
// and a deep one is refused before it is parsed (the project file's nesting rule).
struct ProjectList {
    static constexpr size_t MaxAnswerBytes = size_t(16) << 20;

    struct Snapshot {
        std::string id;
        std::string email;
        std::string description;
    };
    struct Project {
        std::string id;
        std::string name;
        std::vector<Snapshot> snapshots; // filled when the list was read with them
    };

    bool read = false; // false: no answer, a refused one, or not a list of this shape
    std::vector<Project> projects;

    // An array of {"id", "name", "snapshot_entities": [{"id", "description", "user_entity": {"email"}}]}; with
    // `snapshots` false only "id" and "name" are needed and read.
    static ProjectList parse(std::string_view body, bool snapshots);
};

} // namespace Tulm::Studio::IntegrationUI
