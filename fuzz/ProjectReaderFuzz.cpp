// The text layer of the project file reader: the nesting gate, then nlohmann's parser without exceptions, then the
// copies, comparisons and writes the reader and its callers make of a parsed document. The rest of the reader
// needs the whole document model (and so the engine) and is driven by the test suite's seeded mutator instead.
//
// Input: the project file's text.
#include "QuietLogger.h"
#include "Tulm/Core/JsonNesting.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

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
    const nlohmann::json copy = document;
    if (copy != document) {
        std::abort();
    }
    const std::string written = document.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    const nlohmann::json again = nlohmann::json::parse(written, nullptr, false);
    if (again.is_discarded() || !Tulm::jsonNestingWithin(written)) {
        std::abort();
    }
    return 0;
}
