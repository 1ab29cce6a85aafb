#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// The item records of a document read in two passes: its skeleton holds each layer's "items" as a placeholder (a
// binary value whose subtype numbers the list in the file's order) and the records come from here, in order, as
// the layer reader asks for them. Asked on the reading thread only.
class ItemRecordFeed {
public:
    virtual ~ItemRecordFeed() = default;
    // How many records the list holds; 0 for a list the file does not have.
    virtual size_t count(uint64_t list) const = 0;
    // The list's next record, held by the feed until the next call, which lets it go; records of earlier lists
    // that were not asked for are passed over. Null when the file ends or no longer matches its skeleton.
    virtual const nlohmann::json* next(uint64_t list) = 0;
};

} // namespace Tulm::Studio::IntegrationUI
