/*
 * Turns the JSON text of a project listing into a `ProjectList`, all or nothing. `parse` tests
 * size and nesting before the JSON parser sees the text, then copies the required strings out of
 * each item. One malformed project or snapshot empties the result, and `read` is set after the
 * last item has passed, so it tells an empty listing from a bad answer.
 */
#include "studio/account/detail/ProjectList.h"

#include "Tulm/Core/JsonNesting.h"
#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

namespace Tulm::Studio::IntegrationUI {

namespace {

bool stringAt(const nlohmann::json& object, const char* key, std::string& out) {
    const auto it = object.is_object() ? object.find(key) : object.end();
    if (it == object.end() || !it->is_string()) {
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// The snapshots of one listed project; false when any is not of the list's shape.
bool readSnapshots(const nlohmann::json& item, std::vector<ProjectList::Snapshot>& out) {
    // A missing member or one that is no array fails the project; an empty array passes with no
    // snapshots.
    const auto list = item.find("snapshot_entities");
    if (list == item.end() || !list->is_array()) {
        return false;
    }
    for (const nlohmann::json& s : *list) {
        ProjectList::Snapshot snapshot;
        const auto user = s.is_object() ? s.find("user_entity") : s.end();
        // The order matters: a value that is no object fails at "id", and `user` is compared with
        // the end before it is dereferenced.
        if (!stringAt(s, "id", snapshot.id) || !stringAt(s, "description", snapshot.description) ||
            user == s.end() || !stringAt(*user, "email", snapshot.email)) {
            return false;
        }
        out.push_back(std::move(snapshot));
    }
    return true;
}

} // namespace

ProjectList ProjectList::parse(std::string_view body, bool snapshots) {
    ProjectList out;
    if (body.size() > MaxAnswerBytes || !jsonNestingWithin(body)) {
        Logger::warn("ProjectList::parse() -> answer refused, too long or nested too deep, bytes : {}", body.size());
        return out;
    }
    // With exceptions off, malformed text gives a discarded value, which is not an array and so
    // ends at the next check.
    const nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
    if (!document.is_array()) {
        return out;
    }
    // Read in place: a copy of the document would recurse through it once more.
    for (const nlohmann::json& item : document) {
        Project project;
        if (!stringAt(item, "id", project.id) || !stringAt(item, "name", project.name) ||
            (snapshots && !readSnapshots(item, project.snapshots))) {
            return {};
        }
        out.projects.push_back(std::move(project));
    }
    out.read = true;
    return out;
}

} // namespace Tulm::Studio::IntegrationUI
