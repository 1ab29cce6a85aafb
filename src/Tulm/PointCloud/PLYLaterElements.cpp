#include "Tulm/PointCloud/PLYLaterElements.h"

#include "Tulm/PointCloud/PointCloudFileInput.h"

#include <tsl/robin_map.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace Tulm::PointCloudFileFormat::Impl {

namespace {

constexpr uint64_t PAST = std::numeric_limits<uint64_t>::max();
constexpr uint64_t READ_BLOCK = 1u << 16;
// The search for the vertices' end gives up past these: a file this broken is refused rather than searched on.
constexpr size_t SEARCH_OFFSETS = size_t(1) << 22;
constexpr uint64_t SEARCH_STEPS = uint64_t(1) << 26;

struct LaterType {
    std::string_view word;
    uint16_t size;
    bool integer;
    bool isSigned;
};

constexpr LaterType LATER_TYPES[] = {
    {"char", 1, true, true},   {"uchar", 1, true, false},   {"int8", 1, true, true},    {"uint8", 1, true, false},
    {"short", 2, true, true},  {"ushort", 2, true, false},  {"int16", 2, true, true},   {"uint16", 2, true, false},
    {"int", 4, true, true},    {"uint", 4, true, false},    {"int32", 4, true, true},   {"uint32", 4, true, false},
    {"float", 4, false, true}, {"float32", 4, false, true}, {"double", 8, false, true}, {"float64", 8, false, true},
};

const LaterType* laterType(std::string_view word) {
    for (const LaterType& type : LATER_TYPES) {
        if (type.word == word) {
            return &type;
        }
    }
    return nullptr;
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    uint64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? PAST : r;
}

uint64_t saturatingMultiply(uint64_t a, uint64_t b) {
    uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? PAST : r;
}

// Small reads at rising offsets, served from one block read ahead.
class ByteReader {
public:
    ByteReader(PointCloudFileInput& file, uint64_t end) : file(file), end(end) {}

    bool read(uint64_t at, unsigned n, uint8_t* out) {
        if (at > end || n > end - at) {
            return false;
        }
        if (at < start || at + n > start + block.size()) {
            const uint64_t length = std::min<uint64_t>(std::max<uint64_t>(READ_BLOCK, n), end - at);
            block.resize(size_t(length));
            start = at;
            if (!file.readAt(at, block.data(), length)) {
                block.clear();
                return false;
            }
        }
        std::memcpy(out, block.data() + (at - start), n);
        return true;
    }

private:
    PointCloudFileInput& file;
    uint64_t end;
    uint64_t start = 0;
    std::vector<uint8_t> block;
};

// An integer of `size` bytes at `at`; false when it cannot be read, or is negative for a signed type.
bool readCount(ByteReader& in, uint64_t at, uint16_t size, bool isSigned, bool big, uint64_t& value) {
    uint8_t bytes[8] = {};
    if (!in.read(at, size, bytes)) {
        return false;
    }
    if (big) {
        std::reverse(bytes, bytes + size);
    }
    value = 0;
    std::memcpy(&value, bytes, size);
    return !isSigned || (value >> (8 * size - 1)) == 0;
}

// Where the record of `element` that begins at `at` ends; PAST when it runs beyond `limit`, a list's count is
// negative or, without `empty`, 0, or (with `vertices` above 0) a vertex index is not below `vertices`.
uint64_t recordEnd(ByteReader& in, uint64_t at, const PLYElement& element, bool big, uint64_t limit, bool empty = true,
                   uint64_t vertices = 0) {
    for (const PLYElement::Property& property : element.properties) {
        if (!property.list) {
            at = saturatingAdd(at, property.size);
            continue;
        }
        uint64_t count = 0;
        if (!readCount(in, at, property.size, property.signedCount, big, count) || (!empty && count == 0)) {
            return PAST;
        }
        if (vertices > 0 && property.indices) {
            for (uint64_t k = 0; k < count; ++k) {
                uint64_t index = 0;
                const uint64_t item = at + property.size + k * property.itemSize;
                if (!readCount(in, item, property.itemSize, property.signedItems, big, index) || index >= vertices) {
                    return PAST;
                }
            }
        }
        const uint64_t items = saturatingMultiply(count, property.itemSize);
        at = saturatingAdd(saturatingAdd(at, property.size), items);
        if (at > limit) {
            return PAST;
        }
    }
    return at > limit ? PAST : at;
}

// Where all the later elements' records end when they start at `at`; PAST when they run beyond `limit`.
uint64_t tailEnd(ByteReader& in, uint64_t at, const std::vector<PLYElement>& later, bool big, uint64_t limit) {
    for (const PLYElement& element : later) {
        if (!element.hasLists()) {
            at = saturatingAdd(at, saturatingMultiply(element.count, element.recordBytes()));
            if (at > limit) {
                return PAST;
            }
            continue;
        }
        for (uint64_t i = 0; i < element.count && at != PAST; ++i) {
            at = recordEnd(in, at, element, big, limit);
        }
        if (at == PAST) {
            return PAST;
        }
    }
    return at;
}

// Whether the element's records from `at` all name vertices below `vertices` (a start that only happens to end
// with the file names others).
bool indicesBelow(ByteReader& in, uint64_t at, const PLYElement& element, bool big, uint64_t end, uint64_t vertices) {
    for (uint64_t i = 0; i < element.count && at != PAST; ++i) {
        at = recordEnd(in, at, element, big, end, false, vertices);
    }
    return at == end;
}

// For offsets of the list element's data: how many of its records from there end exactly at `end` (-1 for none).
// Chains from different starts soon meet (each record's size is read where it starts), so every offset is walked
// once over all the starts tried.
class RecordChains {
public:
    RecordChains(ByteReader& in, const PLYElement& element, bool big, uint64_t end)
        : in(in), element(element), big(big), end(end) {}

    // False once the search grew past its limits.
    bool reach(uint64_t at, int64_t& records) {
        path.clear();
        int64_t tail = -1;
        for (;;) {
            if (at == end) {
                tail = 0;
                break;
            }
            if (at > end) {
                break;
            }
            const auto known = memo.find(at);
            if (known != memo.end()) {
                tail = known->second;
                break;
            }
            if (++steps > SEARCH_STEPS || memo.size() + path.size() > SEARCH_OFFSETS) {
                return false;
            }
            path.push_back(at);
            // A misplaced start reads zeros as empty lists and soon falls in step with the real records: no
            // empty list is taken while searching.
            at = recordEnd(in, at, element, big, end, false);
        }
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            tail = tail < 0 ? -1 : tail + 1;
            memo.emplace(*it, tail);
        }
        records = tail;
        return true;
    }

private:
    ByteReader& in;
    const PLYElement& element;
    bool big;
    uint64_t end;
    uint64_t steps = 0;
    tsl::robin_map<uint64_t, int64_t> memo;
    std::vector<uint64_t> path;
};

} // namespace

bool PLYElement::hasLists() const {
    return std::any_of(properties.begin(), properties.end(), [](const Property& p) { return p.list; });
}

uint64_t PLYElement::recordBytes() const {
    uint64_t bytes = 0;
    for (const Property& property : properties) {
        bytes += property.size;
    }
    return bytes;
}

void PLYElement::addProperty(const std::vector<std::string>& words) {
    Property property;
    if (words.size() >= 5 && words[1] == "list") {
        const LaterType* count = laterType(words[2]);
        const LaterType* item = laterType(words[3]);
        if (!count || !item || !count->integer) {
            unknown = true;
            return;
        }
        property.list = true;
        property.size = count->size;
        property.itemSize = item->size;
        property.signedCount = count->isSigned;
        property.indices = item->integer && (words[4] == "vertex_indices" || words[4] == "vertex_index");
        property.signedItems = item->isSigned;
    } else if (words.size() >= 3) {
        const LaterType* type = laterType(words[1]);
        if (!type) {
            unknown = true;
            return;
        }
        property.size = type->size;
    } else {
        unknown = true;
        return;
    }
    properties.push_back(property);
}

VertexRecords findVertexRecords(PointCloudFileInput& file, uint64_t dataBegin, uint64_t stride, uint64_t declared,
                                bool bigEndian, const std::vector<PLYElement>& later, bool readRecords) {
    const VertexRecords asDeclared{VertexRecords::DECLARED, declared};
    std::vector<PLYElement> holding;
    for (const PLYElement& element : later) {
        if (element.count == 0) {
            continue;
        }
        if (element.unknown) {
            return asDeclared;
        }
        holding.push_back(element);
    }
    if (holding.empty() || stride == 0) {
        return asDeclared;
    }
    const uint64_t size = file.size();
    // The bytes the later elements take at the least: all of them without lists, their scalars and counts with.
    uint64_t fixedBefore = 0, fixedAfter = 0, least = 0;
    const PLYElement* listed = nullptr;
    size_t lists = 0;
    for (const PLYElement& element : holding) {
        const uint64_t bytes = saturatingMultiply(element.count, element.recordBytes());
        least = saturatingAdd(least, bytes);
        if (element.hasLists()) {
            ++lists;
            listed = &element;
        } else {
            (lists ? fixedAfter : fixedBefore) = saturatingAdd(lists ? fixedAfter : fixedBefore, bytes);
        }
    }
    const uint64_t roomBytes = size > dataBegin && size - dataBegin > least ? size - dataBegin - least : 0;
    const uint64_t room = roomBytes / stride;
    if (!listed) {
        return room >= declared ? asDeclared : VertexRecords{VertexRecords::FEWER, room};
    }
    if (!readRecords) {
        return {VertexRecords::DECLARED, std::min(declared, room)};
    }
    ByteReader in(file, size);
    // The declared vertices, when the records after them end with the file (or within one vertex of its end, as
    // a file with trailing bytes does).
    if (declared <= room) {
        const uint64_t end = tailEnd(in, dataBegin + declared * stride, holding, bigEndian, size);
        if (end != PAST && size - end < stride) {
            return asDeclared;
        }
    }
    if (lists > 1) {
        return {VertexRecords::UNTOLD, 0};
    }
    // The last vertex boundary from which the list element's records end where the elements after it begin.
    if (size < fixedAfter) {
        return {VertexRecords::UNTOLD, 0};
    }
    RecordChains chains(in, *listed, bigEndian, size - fixedAfter);
    for (uint64_t v = std::min(declared == 0 ? 0 : declared - 1, room) + 1; v-- > 0;) {
        int64_t records = -1;
        if (!chains.reach(dataBegin + v * stride + fixedBefore, records)) {
            return {VertexRecords::UNTOLD, 0};
        }
        if (records >= 0 && uint64_t(records) == listed->count && v > 0 &&
            indicesBelow(in, dataBegin + v * stride + fixedBefore, *listed, bigEndian, size - fixedAfter, v)) {
            return {VertexRecords::FEWER, v};
        }
    }
    return {VertexRecords::UNTOLD, 0};
}

} // namespace Tulm::PointCloudFileFormat::Impl
