// The text layer of the project file reader: the nesting gate, then nlohmann's parser without exceptions, then the
// copies, comparisons and writes the reader and its callers make of a parsed document; and the two passes of the
// streamed open, which must accept exactly what the gate and the parser accept and give back the same document. The
// rest of the reader needs the whole document model (and so the engine) and is driven by the test suite's seeded
// mutator instead.
//
// Input: the project file's text.
#include "QuietLogger.h"
#include "Tulm/Core/JsonNesting.h"
#include "studio/document/detail/ProjectDocumentPasses.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace Tulm::Studio::IntegrationUI;

struct Records {
    std::vector<std::vector<nlohmann::json>> lists;
};

bool keepRecord(void* target, uint64_t list, nlohmann::json&& record) {
    auto& lists = static_cast<Records*>(target)->lists;
    if (list >= lists.size()) {
        lists.resize(list + 1);
    }
    lists[list].push_back(std::move(record));
    return true;
}

// The skeleton with each placeholder replaced by its list's records.
void restore(nlohmann::json& value, Records& records) {
    if (value.is_binary()) {
        const uint64_t list = value.get_binary().subtype();
        nlohmann::json items = nlohmann::json::array();
        if (list < records.lists.size()) {
            for (nlohmann::json& record : records.lists[list]) {
                items.push_back(std::move(record));
            }
        }
        value = std::move(items);
    } else if (value.is_structured()) {
        for (nlohmann::json& member : value) {
            restore(member, records);
        }
    }
}

// Whether the passes agree with the whole parse: null `whole` when the text does not pass the gate and the parse.
bool passesAgree(std::string_view text, const nlohmann::json* whole) {
    nlohmann::json skeletonDocument;
    ProjectPasses::Skeleton skeleton;
    skeleton.document = &skeletonDocument;
    std::istringstream first{std::string(text)};
    const bool parsed = ProjectPasses::parseSkeleton(first, skeleton);
    if (parsed != (whole != nullptr)) {
        return false;
    }
    if (!parsed) {
        return true;
    }
    Records records;
    std::istringstream second{std::string(text)};
    if (!ProjectPasses::parseItemRecords(second, keepRecord, &records)) {
        return false;
    }
    for (size_t list = 0; list < skeleton.counts.size(); ++list) {
        if ((list < records.lists.size() ? records.lists[list].size() : 0) != skeleton.counts[list]) {
            return false;
        }
    }
    restore(skeletonDocument, records);
    return skeletonDocument == *whole;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (QuietLogger::install(), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!Tulm::jsonNestingWithin(text)) {
        if (!passesAgree(text, nullptr)) {
            std::abort();
        }
        return 0;
    }
    const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!passesAgree(text, document.is_discarded() ? nullptr : &document)) {
        std::abort();
    }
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
