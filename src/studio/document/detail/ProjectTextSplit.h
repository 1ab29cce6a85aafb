#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class BlockText;

// A project file's text cut, without parsing it, into its item records (the elements of
// stages[*].layers[*].items, found by the rule ProjectPasses follows, so the "items" lists are numbered alike) and
// the rest. The cut follows JSON's strings and brackets only: JSON itself is checked by parsing the pieces, the
// records each on its own and the rest (its "items" lists left empty) as one document. When every piece parses,
// the whole text does, and a text that is JSON is cut where its records begin and end; a text the cut cannot
// follow is not JSON. Any thread.
namespace ProjectTextSplit {

// Takes one record's text, whole in memory until the call returns; false stops the cut.
using TakeText = bool (*)(void* target, uint64_t list, const char* text, size_t size);

struct Cut {
    // The text without what the "items" lists hold: each list's brackets stay, with nothing between them.
    std::string* rest = nullptr;
    // How many records each list holds, in the order of the text.
    std::vector<size_t> counts;
    // Nested deeper than Tulm::MaxJsonNesting.
    bool tooDeep = false;
};

// Cuts the whole text: false when the text ends early, does not follow JSON's strings and brackets, nests too
// deep, a read fails, or `take` answered false.
bool cut(BlockText& text, Cut& out, TakeText take, void* target);

} // namespace ProjectTextSplit

} // namespace Tulm::Studio::IntegrationUI
