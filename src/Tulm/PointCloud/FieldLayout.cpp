/*
 * Checks point-cloud records before they are read. One pass over the fields in file order sums
 * their widths per region and notes whether the order matches the supported layout; the same pass
 * over value counts serves text records. The stated point count is then tested against the size of
 * the data, using the stride that the placed widths give.
 */
#include "Tulm/PointCloud/FieldLayout.h"

#include <limits>

namespace Tulm::PointCloudFileFormat::Impl {

Placement placeFields(const std::vector<Field>& fields, Header::Information& info) {
    // The region reached so far. For x, y, z, one other field, colour and another other field, 4
    // bytes each, it runs POSITIONS, MIDDLE, COLORS, BACK and leaves middle 4, back 4 and a stride
    // of 24.
    enum { BEFORE, POSITIONS, MIDDLE, COLORS, BACK } state = BEFORE;
    uint64_t widths[3] = {0, 0, 0};
    uint64_t color = 0, front = 0, middle = 0, back = 0;
    int nextAxis = 0;
    bool fits = true;
    for (const Field& field : fields) {
        switch (field.kind) {
        case Field::POSITION:
            // An other field between two axes has already moved the state to MIDDLE, so positions
            // that are apart fail here even with their axes in order.
            if (field.axis != nextAxis || (state != BEFORE && state != POSITIONS)) {
                fits = false;
            }
            if (field.axis >= 0 && field.axis < 3) {
                widths[field.axis] += field.width;
            }
            nextAxis = field.axis + 1;
            if (state == BEFORE) {
                state = POSITIONS;
            }
            break;
        case Field::COLOR:
            if (nextAxis != 3 || state == BEFORE || state == BACK) {
                fits = false;
            }
            color += field.width;
            state = COLORS;
            break;
        case Field::OTHER:
            if (state == BEFORE) {
                front += field.width;
            } else if (state == POSITIONS || state == MIDDLE) {
                middle += field.width;
                state = MIDDLE;
            } else {
                back += field.width;
                state = BACK;
            }
            break;
        }
    }
    // Catches a missing z, or no positions at all, which no single field reveals.
    if (nextAxis != 3) {
        fits = false;
    }
    constexpr uint64_t limit = std::numeric_limits<uint16_t>::max();
    const uint64_t stride = widths[0] + widths[1] + widths[2] + color + front + middle + back;
    const bool wide = widths[0] > limit || widths[1] > limit || widths[2] > limit || color > limit || front > limit ||
                      middle > limit || back > limit || stride > limit;
    // A sum above 65535 is cut to its low 16 bits, 70000 to 4464, so the widths mean nothing after
    // TOO_WIDE.
    info.xBytes = static_cast<uint16_t>(widths[0]);
    info.yBytes = static_cast<uint16_t>(widths[1]);
    info.zBytes = static_cast<uint16_t>(widths[2]);
    info.colorBytes = static_cast<uint16_t>(color);
    info.offset.front = static_cast<uint16_t>(front);
    info.offset.middle = static_cast<uint16_t>(middle);
    info.offset.back = static_cast<uint16_t>(back);
    if (wide) {
        return Placement::TOO_WIDE;
    }
    return fits ? Placement::FITS : Placement::ORDER;
}

Header::Information::Values placeValues(const std::vector<Field>& fields) {
    Header::Information counted;
    placeFields(fields, counted);
    Header::Information::Values values;
    values.front = counted.offset.front;
    values.x = counted.xBytes;
    values.y = counted.yBytes;
    values.z = counted.zBytes;
    values.middle = counted.offset.middle;
    values.color = counted.colorBytes;
    values.back = counted.offset.back;
    return values;
}

bool countFitsData(const Header::Information& info, uint64_t valuesPerPoint) {
    // An end at or before the beginning counts as no data; the unsigned subtraction would
    // otherwise wrap to a huge size.
    const uint64_t size = info.dataEnd > info.dataBegin ? info.dataEnd - info.dataBegin : 0;
    const uint64_t stride = info.stride();
    switch (info.dataFormat) {
    case BINARY:
    case BINARY_BIG_ENDIAN:
        // Dividing the size, not multiplying the count by the stride, keeps a huge stated count
        // from overflowing.
        return stride == 0 ? info.pointCount == 0 : info.pointCount <= size / stride;
    case ASCII:
        // The last value needs no separator, hence the extra byte: two points of three one-digit
        // values take 11 bytes, and 12 / 6 = 2.
        return valuesPerPoint == 0 || info.pointCount <= (size + 1) / (2 * valuesPerPoint);
    case BINARY_COMPRESSED:
        // Rounding down on both sides never rejects a count the bound allows: 100 bytes at stride
        // 16 can expand to 550 points, and 550 / 88 = 6 <= 100 / 16 = 6.
        return stride == 0 ? info.pointCount == 0 : info.pointCount / 88 <= size / stride;
    default:
        return info.pointCount == 0;
    }
}

} // namespace Tulm::PointCloudFileFormat::Impl
