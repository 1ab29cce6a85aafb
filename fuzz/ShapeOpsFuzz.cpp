// Shape records as files and commands hand them to the shape operations: any segment layout, any vertex value
// (NaN and infinities included), any option. No operation may crash, throw or touch records it was not given.
//
// Input, read front to back (missing bytes read as zero):
//   operation (mod 8: Union, Intersection, Difference, SymDifference, Buffer, LineMerge, Polygonize, Divide),
//   plane, separate, record count (mod 5); for Buffer: distance (a value, see below), end cap, join, quality,
//   single-sided; for Divide: cutter (0 none, k the k-th record);
//   per record: feature type, segment count (mod 6), per segment: vertex count (mod 12), type byte (bit 7: an
//   explicit 16-bit offset follows, else the segment starts where the last ended), parent (signed byte);
//   then three values per vertex of the segment.
// A value is a tag byte: 0xFF NaN, 0xFE +inf, 0xFD -inf, 0xFC eight raw bytes follow, 0xFB a large coordinate
// (a 16-bit value times 1e5), anything else (tag - 128) / 2, so that coincident and collinear points are common.
#include "QuietLogger.h"
#include "Tulm/Shape/ShapeOps.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using Tulm::Impl::Feature;
namespace ShapeOps = Tulm::ShapeOps;

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    uint8_t byte() { return mPos < mSize ? mData[mPos++] : 0; }
    int8_t signedByte() { return int8_t(byte()); }
    uint16_t word() { return uint16_t(byte() | (byte() << 8)); }

    double value() {
        const uint8_t tag = byte();
        switch (tag) {
        case 0xFF:
            return std::numeric_limits<double>::quiet_NaN();
        case 0xFE:
            return std::numeric_limits<double>::infinity();
        case 0xFD:
            return -std::numeric_limits<double>::infinity();
        case 0xFC: {
            uint8_t raw[8];
            for (uint8_t& b : raw)
                b = byte();
            double d;
            std::memcpy(&d, raw, sizeof d);
            return d;
        }
        case 0xFB:
            return double(int16_t(word())) * 1e5;
        default:
            return (double(tag) - 128.0) / 2.0;
        }
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

Feature readRecord(Reader& in) {
    Feature f;
    f.featureType = in.byte();
    const int segments = in.byte() % 6;
    int32_t next = 0;
    for (int s = 0; s < segments; ++s) {
        Feature::Segment segment;
        segment.count = in.byte() % 12;
        const uint8_t type = in.byte();
        segment.type = type & 0x1F;
        segment.offset = (type & 0x80) ? int32_t(int16_t(in.word())) : next;
        segment.parent = in.signedByte();
        for (int32_t k = 0; k < segment.count; ++k)
            f.vertices.push_back({in.value(), in.value(), in.value()});
        next = segment.offset + segment.count;
        f.segments.push_back(segment);
    }
    return f;
}

// The records given to an operation only ever grow its output list.
void checkOutputs(const std::vector<Feature>& outputs, size_t before) {
    if (outputs.size() < before)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLogger::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    const int operation = in.byte() % 8;
    const uint8_t plane = in.byte() % 3;
    const uint8_t separate = in.byte() & 1;
    const int count = in.byte() % 5;

    ShapeOps::BufferOperation buffer;
    size_t cutter = 0;
    if (operation == 4) {
        buffer.distance = in.value();
        buffer.endCapStyle = in.byte() % 5;
        buffer.joinStyle = in.byte() % 5;
        buffer.quality = in.byte() % 5;
        buffer.singleSided = in.byte() & 1;
    } else if (operation == 7) {
        cutter = in.byte() % (size_t(count) + 1);
    }
    std::vector<Feature> records;
    records.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        records.push_back(readRecord(in));

    const Feature kept; // a record already in the output list stays first
    if (operation == 4) {
        buffer.plane = plane;
        buffer.separate = separate;
        for (const Feature& r : records)
            buffer.inputs.push_back(&r);
        buffer.outputs.push_back(kept);
        ShapeOps::Buffer(buffer);
        checkOutputs(buffer.outputs, 1);
        return 0;
    }
    if (operation == 7) {
        ShapeOps::DivideOperation divide;
        divide.plane = plane;
        divide.separate = separate;
        divide.cutter = cutter ? &records[cutter - 1] : nullptr;
        for (const Feature& r : records)
            divide.inputs.push_back(&r);
        divide.outputs.push_back(kept);
        ShapeOps::Divide(divide);
        checkOutputs(divide.outputs, 1);
        return 0;
    }
    ShapeOps::ShapeOperation op;
    op.plane = plane;
    op.separate = separate;
    for (const Feature& r : records)
        op.inputs.push_back(&r);
    op.outputs.push_back(kept);
    switch (operation) {
    case 0:
        ShapeOps::Union(op);
        break;
    case 1:
        ShapeOps::Intersection(op);
        break;
    case 2:
        ShapeOps::Difference(op);
        break;
    case 3:
        ShapeOps::SymDifference(op);
        break;
    case 5:
        ShapeOps::LineMerge(op);
        break;
    default:
        ShapeOps::Polygonize(op);
        break;
    }
    checkOutputs(op.outputs, 1);
    return 0;
}
