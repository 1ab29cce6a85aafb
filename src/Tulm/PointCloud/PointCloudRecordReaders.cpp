/*
 * Turns a point file's header into a record layout and reads the raw records of that layout as
 * bounding boxes or point arrays. A caller first has the header parsed and its data range trimmed,
 * then asks for a pair of readers; those are template instances picked by coordinate type, skips
 * and colour width, so the choice is made once and not per record. Each reader computes its own
 * stride, opens the file itself and checks the requested range against the file size before
 * touching data. The reads go through one bounded block buffer, except where records can be copied
 * straight into the result. Failures are logged and come back as a null array or a zero box.
 */
#include "Tulm/PointCloud/PointCloudRecordReaders.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/PointCloud/PCDHeader.h"
#include "Tulm/PointCloud/PLYHeader.h"
#include "Tulm/PointCloud/PointCloudFileInput.h"

#include <sys/mman.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

namespace Tulm::PointCloudFileFormat {

namespace {

using filament::math::float3;
using Offset = Header::Information::Offset;
using Bounds = std::pair<float3, float3>;
using Points = std::unique_ptr<TPoint<float>[]>;

// Records are read in blocks of about this size, so that a bounds pass never holds the whole file.
constexpr uint64_t BLOCK_BYTES = 1u << 20;

// One record layout: position type P, whether the skips are honoured, and the colour width (-1: the caller's).
template <typename P, bool SKIPS, int COLOR> struct Shape {
    // Byte counts within one record, in file order: `front` skipped, three coordinates, `middle`
    // skipped, `color` bytes, `back` skipped. The skips stay 0 when SKIPS is false, whatever
    // offset the caller passes.
    uint32_t front = 0;
    uint32_t middle = 0;
    uint32_t back = 0;
    uint32_t color = 0;
    uint32_t stride = 0;

    // Must succeed before the other methods are used, since they rely on the sizes set here. For
    // example, doubles with front 4, middle 0, 3 colour bytes and back 2 give a stride of 4 + 24 +
    // 0 + 3 + 2 = 33.
    bool make(int16_t colorBytes, Offset offset) {
        if (colorBytes < 0 || colorBytes > 4) {
            return false;
        }
        // A fixed COLOR wins over the caller's width, so a reader must be called with the layout
        // it was chosen for, or the stride will not match the file.
        color = COLOR >= 0 ? uint32_t(COLOR) : uint32_t(colorBytes);
        if (SKIPS) {
            front = offset.front;
            middle = offset.middle;
            back = offset.back;
        }
        stride = front + 3 * sizeof(P) + middle + color + back;
        return true;
    }

    float3 position(const uint8_t* record) const {
        // Copied out instead of read through a cast pointer, because skips and odd colour widths
        // leave records at addresses not aligned for P.
        P v[3];
        std::memcpy(v, record + front, sizeof(v));
        return float3(float(v[0]), float(v[1]), float(v[2]));
    }

    void decode(const uint8_t* record, TPoint<float>& point) const {
        const float3 p = position(record);
        point.x = p.x;
        point.y = p.y;
        point.z = p.z;
        const uint8_t* color = record + front + 3 * sizeof(P) + middle;
        if constexpr (COLOR == 4) {
            std::memcpy(point.color, color, 4);
        } else {
            // Filled first and then partly overwritten: with 3 colour bytes the fourth stays 0xFF,
            // and with none all four do.
            std::memset(point.color, 0xFF, 4);
            if constexpr (COLOR != 0) {
                std::memcpy(point.color, color, this->color);
            }
        }
    }
};

// Large point arrays are faulted in as huge pages where the kernel offers them (transparent huge pages in
// "madvise" mode): ten million points are 40,000 small page faults otherwise, which costs more than the read.
void preferHugePages(void* data, uint64_t bytes) {
    constexpr uintptr_t HUGE_PAGE = 2u << 20;
    // Below 4 MiB the array may not contain one whole aligned huge page worth advising.
    if (bytes < 2 * HUGE_PAGE) {
        return;
    }
    // The start is rounded up and the end down, so that only pages wholly inside the array are
    // advised. An 8 MiB array starting at 3 MiB gives the range from 4 MiB to 10 MiB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(HUGE_PAGE - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

// Opens the file and checks that `count` records of `shape` lie inside it from `position` on.
template <typename S>
std::unique_ptr<Impl::PointCloudFileInput> openRecords(const char* path, uint64_t count, uint64_t position,
                                                       int16_t colorBytes, Offset offset, S& shape,
                                                       const char* caller) {
    if (!shape.make(colorBytes, offset)) {
        Logger::fatal("PointCloudFileFormat::{}() -> unsupported colour width {} : {}", caller, colorBytes,
                      path ? path : "");
        return nullptr;
    }
    auto file = Impl::PointCloudFileInput::open(path, caller);
    // The position is compared first so that the subtraction cannot wrap, and the count is
    // compared with a quotient because `count * stride` could overflow. With 100 bytes, position
    // 20 and stride 16, 80 / 16 allows 5 records and refuses 6.
    if (file && (position > file->size() || count > (file->size() - position) / shape.stride)) {
        Logger::fatal("PointCloudFileFormat::{}() -> {} records at {} run past the end of the file : {}", caller, count,
                      position, path);
        return nullptr;
    }
    return file;
}

// Calls `visit` on every record, block by block; false when a read comes up short.
template <typename S, typename Visit>
bool forEachRecord(Impl::PointCloudFileInput& file, const S& shape, uint64_t count, uint64_t position, Visit&& visit) {
    // A stride of 16 gives 65536 records per block; a record larger than the block size is still
    // read, one at a time.
    const uint64_t perBlock = std::max<uint64_t>(1, BLOCK_BYTES / shape.stride);
    // Sized for the smaller of the request and one block, so short runs allocate little. A count
    // of 0 makes an empty buffer, skips the loop and counts as success.
    std::vector<uint8_t> block(static_cast<size_t>(std::min(count, perBlock) * shape.stride));
    for (uint64_t done = 0; done < count;) {
        const uint64_t n = std::min(perBlock, count - done);
        if (!file.readAt(position + done * shape.stride, block.data(), n * shape.stride)) {
            return false;
        }
        for (uint64_t i = 0; i < n; ++i) {
            visit(done + i, block.data() + i * shape.stride);
        }
        done += n;
    }
    return true;
}

// The box is filled in only after the last block has been read, so a failure part way returns the
// zero box with `read` false and not the extent of the records seen so far.
template <typename P, bool SKIPS, int COLOR>
RecordBox readBox(const char* path, uint64_t count, uint64_t position, int16_t colorBytes, Offset offset) {
    Shape<P, SKIPS, COLOR> shape;
    RecordBox box;
    const auto file = openRecords(path, count, position, colorBytes, offset, shape, "BoundsReader");
    if (!file) {
        return box;
    }
    // Starts inverted so that the first finite position replaces both corners. If none is found
    // the box stays inverted, with `positioned` 0 and `read` true.
    float3 low(FLT_MAX), high(-FLT_MAX);
    uint64_t positioned = 0;
    const bool read = forEachRecord(*file, shape, count, position, [&](uint64_t, const uint8_t* record) {
        const float3 p = shape.position(record);
        // Tested after narrowing to float, so a double such as 1e300, which becomes infinite as a
        // float, is left out as well.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            return;
        }
        ++positioned;
        low.x = p.x < low.x ? p.x : low.x;
        low.y = p.y < low.y ? p.y : low.y;
        low.z = p.z < low.z ? p.z : low.z;
        high.x = p.x > high.x ? p.x : high.x;
        high.y = p.y > high.y ? p.y : high.y;
        high.z = p.z > high.z ? p.z : high.z;
    });
    if (!read) {
        Logger::fatal("PointCloudFileFormat::BoundsReader() -> the file ended early : {}", path);
        return box;
    }
    box.min = low;
    box.max = high;
    box.positioned = positioned;
    box.read = true;
    return box;
}

// Drops the count and the `read` flag, which leaves the two zero vectors as the sign of failure;
// callers that must tell this from points lying at the origin need the counting reader.
template <typename P, bool SKIPS, int COLOR>
Bounds readBounds(const char* path, uint64_t count, uint64_t position, int16_t colorBytes, Offset offset) {
    const RecordBox box = readBox<P, SKIPS, COLOR>(path, count, position, colorBytes, offset);
    return {box.min, box.max};
}

// Keeps records whose position is not finite, unlike the box pass, so that point i is always
// record i of the run. The count of points returned can therefore exceed `positioned`.
template <typename P, bool SKIPS, int COLOR>
Points readPoints(const char* path, uint64_t count, uint64_t position, int16_t colorBytes, Offset offset) {
    Shape<P, SKIPS, COLOR> shape;
    const auto file = openRecords(path, count, position, colorBytes, offset, shape, "PointReader");
    if (!file) {
        return nullptr;
    }
    Points points;
    try {
        // The overwrite form omits the zeroing that plain `make_unique` would do, which would also
        // touch the pages before the huge page advice below is given.
        points = std::make_unique_for_overwrite<TPoint<float>[]>(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        Logger::fatal("PointCloudFileFormat::PointReader() -> no memory for {} points : {}", count, path);
        return nullptr;
    }
    preferHugePages(points.get(), count * sizeof(TPoint<float>));
    // The direct read relies on `TPoint<float>` being laid out as x, y, z and four colour bytes
    // without padding. A change to that type must keep this layout or give up the shortcut.
    bool read;
    if constexpr (std::is_same_v<P, float> && !SKIPS && COLOR == 4) {
        // The file's records are the points themselves.
        read = file->readAt(position, points.get(), count * sizeof(TPoint<float>));
    } else {
        read = forEachRecord(*file, shape, count, position,
                             [&](uint64_t i, const uint8_t* record) { shape.decode(record, points[i]); });
    }
    if (!read) {
        Logger::fatal("PointCloudFileFormat::PointReader() -> the file ended early : {}", path);
        return nullptr;
    }
    return points;
}

// The readers of one layout: `Reader<P, SKIPS, COLOR>` gives the box reader (the plain bounds or the counting one)
// that goes with `readPoints` of the same layout.
template <typename P, typename B, template <typename, bool, int> typename Reader>
void setReaders(bool skips, uint16_t colorBytes, B& boxReader, PointReader& pointReader) {
    // Any skip selects the general layout with the width taken at run time. Without skips, widths
    // 0 and 4 get instances of their own, while 1 to 3 share the one that uses the caller's width.
    if (skips) {
        boxReader = Reader<P, true, -1>::function;
        pointReader = readPoints<P, true, -1>;
    } else if (colorBytes == 0) {
        boxReader = Reader<P, false, 0>::function;
        pointReader = readPoints<P, false, 0>;
    } else if (colorBytes == 4) {
        boxReader = Reader<P, false, 4>::function;
        pointReader = readPoints<P, false, 4>;
    } else {
        boxReader = Reader<P, false, -1>::function;
        pointReader = readPoints<P, false, -1>;
    }
}

// Function templates cannot be passed as template template arguments, so these structs carry the
// box readers to `setReaders`.
template <typename P, bool SKIPS, int COLOR> struct PlainBounds {
    static constexpr auto function = readBounds<P, SKIPS, COLOR>;
};
template <typename P, bool SKIPS, int COLOR> struct CountedBox {
    static constexpr auto function = readBox<P, SKIPS, COLOR>;
};

// All checks come before the first assignment, so a refused layout leaves both of the caller's
// readers as they were.
template <template <typename, bool, int> typename Reader, typename B>
bool chooseLayout(const Header::Information& info, B& boxReader, PointReader& pointReader) {
    const int flags = info.layoutFlags();
    // The flag and the three widths must agree, since a Shape reads three adjacent coordinates of
    // a single type.
    const bool floats =
        (flags & Header::Information::FLOAT_POSITIONS) && info.xBytes == 4 && info.yBytes == 4 && info.zBytes == 4;
    const bool doubles =
        (flags & Header::Information::DOUBLE_POSITIONS) && info.xBytes == 8 && info.yBytes == 8 && info.zBytes == 8;
    // The records are read as they lie in memory: little-endian only.
    if ((!floats && !doubles) || info.colorBytes > 4 || info.dataFormat == BINARY_BIG_ENDIAN) {
        return false;
    }
    const bool skips = info.offset.front != 0 || info.offset.middle != 0 || info.offset.back != 0;
    if (floats) {
        setReaders<float, B, Reader>(skips, info.colorBytes, boxReader, pointReader);
    } else {
        setReaders<double, B, Reader>(skips, info.colorBytes, boxReader, pointReader);
    }
    return true;
}

} // namespace

// Standard exceptions from the header readers end here as `READ_UNPARSABLE`, and a supported
// extension other than "pcd" is handled as PLY.
int readInformation(const char* path, Header::Information& info, InformationCheck* check) {
    const std::string_view extension = extensionOf(path ? path : "");
    if (!isSupportedExtension(extension)) {
        return READ_UNSUPPORTED_EXTENSION;
    }
    try {
        if (extension == "pcd") {
            if (!readPCDInformation(path, info, check)) {
                return READ_PCD_REJECTED;
            }
        } else if (!readPLYInformation(path, info, check)) {
            return READ_PLY_REJECTED;
        }
    } catch (const std::exception& error) {
        Logger::fatal("PointCloudFileFormat::readInformation() -> {} : {}", error.what(), path);
        return READ_UNPARSABLE;
    }
    // Only raw records have a stride to trim by; text and compressed data keep the header's count.
    if (info.dataFormat == BINARY || info.dataFormat == BINARY_BIG_ENDIAN) {
        const uint16_t stride = static_cast<uint16_t>(info.stride());
        const uint64_t size = info.dataEnd - info.dataBegin;
        // Kept apart to avoid dividing by zero: records without bytes cannot account for any data,
        // so a non-empty range sets the count to 0, while an empty one leaves it alone.
        if (stride == 0) {
            if (size != 0) {
                info.pointCount = 0;
            }
        } else {
            // Trailing bytes (PCL pads its binary files to whole pages) are no points: a partial record never
            // raises the count above the header's. The header readers made sure the stated count fits.
            if (size % stride != 0) {
                // With 100 records of 15 bytes padded to 4096, the quotient is 273 and the count
                // stays 100.
                info.pointCount = std::min(info.pointCount, size / stride);
            }
            // Also trims padding that happens to be a multiple of the stride: 100 records of 16
            // bytes in 4096 end 1600 bytes after `dataBegin`.
            info.dataEnd = info.dataBegin + info.pointCount * stride;
        }
    }
    return READ_OK;
}

// The type of the first reader argument selects the overload; both give the same point reader for
// the same `info`.
bool chooseReaders(const Header::Information& info, BoundsReader& boundsReader, PointReader& pointReader) {
    return chooseLayout<PlainBounds>(info, boundsReader, pointReader);
}

bool chooseReaders(const Header::Information& info, BoxReader& boxReader, PointReader& pointReader) {
    return chooseLayout<CountedBox>(info, boxReader, pointReader);
}

} // namespace Tulm::PointCloudFileFormat
