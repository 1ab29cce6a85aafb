/*
 * Loads the points of one octree node and decodes them into drawable records, in three steps.
 * prepare checks the node against the attribute layout and copies what the read needs into a
 * NodeRead; run reads and decodes from that copy without touching the node; finish stores the
 * result in the node. load does all three in a row, while NodeLoadWorker calls run on its own
 * thread. The decoding also updates the colour depth shared by the whole octree, so the order in
 * which nodes are decoded can affect their colours.
 */
#include "Tulm/PointCloud/detail/PotreeNodeLoadJob.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/PointCloud/detail/PotreeNodeLoader.h"
#include "Tulm/PointCloud/detail/PotreeOctree.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace Tulm::Potree {

namespace {

// Three 32-bit integers, as decodeRecords copies them.
constexpr uint64_t POSITION_BYTES = 12;
// Three 16-bit channels.
constexpr uint64_t COLOR_BYTES = 6;

// Builds the value from single bytes, low byte first, so neither alignment nor the host's byte
// order matters: 0x34, 0x12 gives 0x1234.
uint16_t u16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

// Marks the node as one never drawn; it stays loading, so it is not tried again.
template <typename... Args> bool refuse(OctreeNode& node, fmt::format_string<Args...> format, Args&&... args) {
    Logger::fatal(format, std::forward<Args>(args)...);
    node.broken = true;
    return false;
}

using Records = std::shared_ptr<std::vector<TPoint<float>>>;

// The records of `count` points of `bytes`, with `level` in their fourth byte; may throw std::bad_alloc.
Records decodeRecords(Octree& octree, uint8_t level, const uint8_t* bytes, uint64_t count) {
    const AttributeLayout& layout = octree.layout;
    const uint64_t stride = layout.bytesPerPoint;
    auto records = std::make_shared<std::vector<TPoint<float>>>(size_t(count), TPoint<float>{});
    const PointAttribute* position = (layout.kinds & AttributeKind::POSITION) ? layout.find(AttributeKind::POSITION)
                                                                              : nullptr;
    if (position && count > 0) {
        const filament::math::double3 origin(octree.origin);
        for (uint64_t i = 0; i < count; ++i) {
            int32_t xyz[3];
            // Copied because a packed point need not be aligned for int32_t.
            std::memcpy(xyz, bytes + i * stride + position->offset, sizeof(xyz));
            TPoint<float>& p = (*records)[size_t(i)];
            // The origin is subtracted in double and only then narrowed to float. With offset
            // 500000, scale 0.001, raw value 1234567 and origin 501000 the result is 234.567; a
            // float near 501234 could only step by about 0.03.
            p.x = float((octree.offset.x + octree.scale.x * xyz[0]) - origin.x);
            p.y = float((octree.offset.y + octree.scale.y * xyz[1]) - origin.y);
            p.z = float((octree.offset.z + octree.scale.z * xyz[2]) - origin.z);
        }
    }
    const PointAttribute* color = (layout.kinds & AttributeKind::COLOR) ? layout.find(AttributeKind::COLOR) : nullptr;
    if (color && count > 0) {
        // 8-bit colours stored in 16-bit values never pass 255: those are taken as they are, others by their high
        // byte. The first node with colours decides for the set; a later one that passes 255 turns it to 16 bits.
        uint16_t highest = 0;
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* c = bytes + i * stride + color->offset;
            highest = std::max({highest, u16(c), u16(c + 2), u16(c + 4)});
        }
        // Once at 16 bits the set never goes back, and records decoded before the switch are not
        // revisited.
        if (octree.colorDepth != Octree::ColorDepth::SIXTEEN_BITS) {
            octree.colorDepth = highest > 255 ? Octree::ColorDepth::SIXTEEN_BITS : Octree::ColorDepth::EIGHT_BITS;
        }
        // At 16 bits 65280 becomes 255. At 8 bits no value here passes 255, so the narrowing below
        // loses nothing.
        const int shift = octree.colorDepth == Octree::ColorDepth::SIXTEEN_BITS ? 8 : 0;
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* c = bytes + i * stride + color->offset;
            TPoint<float>& p = (*records)[size_t(i)];
            p.color[0] = uint8_t(u16(c) >> shift);
            p.color[1] = uint8_t(u16(c + 2) >> shift);
            p.color[2] = uint8_t(u16(c + 4) >> shift);
            p.color[3] = level;
        }
    } else {
        // Without colours the points are white, but they still carry their level.
        for (TPoint<float>& p : *records) {
            p.color[0] = p.color[1] = p.color[2] = 255;
            p.color[3] = level;
        }
    }
    return records;
}

} // namespace

// Returns the bytes read. Since 0 can mean a refusal, a failure or an empty node, look at
// node.loaded to tell them apart.
uint64_t NodeLoadJob::load(OctreeNode& node) {
    NodeRead read;
    if (!prepare(node, read)) {
        return 0;
    }
    return finish(node, run(*node.octree, read));
}

bool NodeLoadJob::prepare(OctreeNode& node, NodeRead& read) {
    Octree& octree = *node.octree;
    const AttributeLayout& layout = octree.layout;
    NodeLoader& loader = *octree.loader;
    if (node.broken) {
        return false;
    }
    if (!layout.valid) {
        return refuse(node, "NodeLoadJob::load() -> the attributes' sizes do not add up : {}", loader.path);
    }
    // Negative values have to go before run() casts both to unsigned, where they would turn into
    // huge ones.
    if (node.byteOffset < 0 || node.byteSize < 0) {
        return refuse(node, "NodeLoadJob::load() -> node {} has {} bytes at {} : {}", node.name, node.byteSize,
                      node.byteOffset, loader.path);
    }
    if (node.numPoints > OctreeNode::MAX_POINTS) {
        return refuse(node, "NodeLoadJob::load() -> node {} holds {} points, more than {} : {}", node.name,
                      node.numPoints, OctreeNode::MAX_POINTS, loader.path);
    }
    const uint64_t stride = layout.bytesPerPoint;
    uint64_t needed = 0;
    // 1000 points of 18 bytes need 18000, which must not exceed byteSize; a product that overflows
    // 64 bits is refused as well.
    if (__builtin_mul_overflow(node.numPoints, stride, &needed) || needed > uint64_t(node.byteSize)) {
        return refuse(node, "NodeLoadJob::load() -> node {} : {} points of {} bytes do not fit its {} bytes : {}",
                      node.name, node.numPoints, stride, node.byteSize, loader.path);
    }
    const PointAttribute* position = (layout.kinds & AttributeKind::POSITION) ? layout.find(AttributeKind::POSITION)
                                                                              : nullptr;
    const PointAttribute* color = (layout.kinds & AttributeKind::COLOR) ? layout.find(AttributeKind::COLOR) : nullptr;
    // The offset is compared with the stride first, so the subtraction cannot wrap. In an 18-byte
    // point a colour at 12 just fits, while one at 14 has 4 bytes left and is refused.
    if ((position && (position->offset > stride || POSITION_BYTES > stride - position->offset)) ||
        (color && (color->offset > stride || COLOR_BYTES > stride - color->offset))) {
        return refuse(node, "NodeLoadJob::load() -> positions or colours lie outside the {}-byte point : {}",
                      stride, loader.path);
    }
    read.node = &node;
    read.name = node.name;
    read.byteOffset = node.byteOffset;
    read.byteSize = node.byteSize;
    // Just the bytes the points take, which may be less than byteSize; run() checks the full range
    // but reads only these.
    read.bytes = needed;
    read.numPoints = node.numPoints;
    read.level = uint8_t(node.level);
    return true;
}

NodeLoadJob::Outcome NodeLoadJob::run(Octree& octree, const NodeRead& read) {
    const NodeLoader& loader = *octree.loader;
    Outcome outcome;
    std::vector<uint8_t> bytes;
    // An empty node still goes through decodeRecords, so it gets a record list and finish() marks
    // it loaded rather than broken.
    if (read.byteSize == 0) {
        Logger::debug("NodeLoadeJob::load() -> loaded node with 0 bytes: {}", read.name);
    } else {
        FileHandleStream stream(loader.handle);
        // In HDF5 each node has a dataset under its own name, and byteOffset counts within it; in
        // a folder all nodes share "octree.bin".
        if (!stream.open(loader.handle.isH5() ? read.name : "octree.bin")) {
            Logger::fatal("NodeLoadJob::load() -> failed to open file : {}{}", loader.path, read.name);
            return outcome;
        }
        const uint64_t size = stream.size();
        // Subtracting avoids an overflow in offset plus size: 200 bytes at 900 in a part of 1000
        // are refused, as only 100 remain.
        if (uint64_t(read.byteOffset) > size || uint64_t(read.byteSize) > size - uint64_t(read.byteOffset)) {
            Logger::fatal("NodeLoadJob::load() -> node {} ({} bytes at {}) lies outside its part of {} bytes : {}",
                          read.name, read.byteSize, read.byteOffset, size, loader.path);
            return outcome;
        }
        // Only the bytes its points take: the rest of its range is never decoded.
        try {
            bytes.resize(size_t(read.bytes));
        } catch (const std::bad_alloc&) {
            Logger::fatal("NodeLoadJob::load() -> no memory for node {} : {}", read.name, loader.path);
            return outcome;
        }
        // A short read leaves the points it did not reach at zero.
        outcome.read = stream.read(bytes.data(), uint64_t(read.byteOffset), read.bytes);
    }
    try {
        outcome.records = decodeRecords(octree, read.level, bytes.data(), read.numPoints);
    } catch (const std::bad_alloc&) {
        Logger::fatal("NodeLoadJob::load() -> no memory for node {} : {}", read.name, loader.path);
        outcome.records.reset();
    }
    return outcome;
}

// Missing records are the sign of any failure in run(). The node is then broken and its loading
// flag is left alone, so only success clears it.
uint64_t NodeLoadJob::finish(OctreeNode& node, Outcome outcome) {
    if (!outcome.records) {
        node.broken = true;
        return 0;
    }
    node.points = std::move(outcome.records);
    node.loaded = true;
    node.loading = false;
    return outcome.read;
}

// Leaves the loaded and loading flags alone and checks nothing: the caller must supply count whole
// points in a layout that prepare() would accept, and be ready for std::bad_alloc.
void NodeLoadJob::decode(OctreeNode& node, const uint8_t* bytes, uint64_t count) {
    node.points = decodeRecords(*node.octree, uint8_t(node.level), bytes, count);
}

} // namespace Tulm::Potree
