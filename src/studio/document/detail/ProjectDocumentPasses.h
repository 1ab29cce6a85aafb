#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <vector>

// The two passes over a project file's text that let it be read without holding it whole. The item records are
// the elements of stages[*].layers[*].items; both passes follow that rule over the same bytes, so they number the
// "items" lists alike, in the order of the text.
namespace Tulm::Studio::IntegrationUI::ProjectPasses {

struct Skeleton {
    // The document with each "items" list replaced by a binary value whose subtype is the list's number.
    nlohmann::json* document = nullptr;
    // How many records each list holds.
    std::vector<size_t> counts;
    // The text nests deeper than Tulm::MaxJsonNesting.
    bool tooDeep = false;
};

// The first pass: the whole text parsed (strictly, one value and nothing after it), the item records only
// counted. False when the text is not JSON or nests too deep.
bool parseSkeleton(std::istream& in, Skeleton& out);
// The same over a text in memory.
bool parseSkeleton(std::string_view text, Skeleton& out);

// The second pass: each item record, in the order of the text, handed over with its list's number. False when the
// text is not JSON, nests too deep or `take` answered false.
using TakeRecord = bool (*)(void* target, uint64_t list, nlohmann::json&& record);
bool parseItemRecords(std::istream& in, TakeRecord take, void* target);

} // namespace Tulm::Studio::IntegrationUI::ProjectPasses
