/*
 * Loads the points of a whole point file into memory from one of three encodings: text words, one
 * LZF block of columns, or raw records. Each reader resets the WholeFile, opens the file, walks
 * the records by the widths and offsets the header gave, and turns each into a float position and
 * four RGBA bytes. Records without a finite position are counted, not stored; the others also
 * widen the box. The text reader pulls words from a block-wise tokenizer and keeps what it read
 * before an error, while the two binary readers check the layout and sizes before they allocate,
 * and drop all points on a failed read.
 */
#include "Tulm/PointCloud/PointCloudWholeFile.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/PointCloud/LZF.h"
#include "Tulm/PointCloud/PointCloudFileInput.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace Tulm::PointCloudFileFormat {

using filament::math::float3;
using Color = Header::Information::Color;

namespace {

// The most an LZF block can grow: a 3-byte back-reference stands for up to 264 bytes.
constexpr uint64_t LZF_MAX_RATIO = 88;
// Bytes fetched per read, for text and also for raw records, where it is divided by the stride to
// give whole records per block.
constexpr uint64_t TEXT_BLOCK = 1u << 20;

bool positioned(const TPoint<float>& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Both ends are tested for every point, not one or the other, because the first point has to
// replace both starting values: x = 5 turns FLT_MAX and -FLT_MAX into 5 and 5. A NaN would fail
// every comparison, so callers test positioned() first.
void extend(WholeFile& out, const TPoint<float>& p) {
    out.min.x = p.x < out.min.x ? p.x : out.min.x;
    out.min.y = p.y < out.min.y ? p.y : out.min.y;
    out.min.z = p.z < out.min.z ? p.z : out.min.z;
    out.max.x = p.x > out.max.x ? p.x : out.max.x;
    out.max.y = p.y > out.max.y ? p.y : out.max.y;
    out.max.z = p.z > out.max.z ? p.z : out.max.z;
}

// Runs before anything can fail, so a WholeFile used for an earlier file never shows that file's
// points after a failed read. The box starts inside out, which lets extend() work without a
// special case for the first point.
void start(WholeFile& out) {
    out.points.clear();
    out.min = float3(FLT_MAX);
    out.max = float3(-FLT_MAX);
    out.leftOut = 0;
}

// Once per file: the holes of organised clouds (NaN positions where a scanner saw nothing) are no points.
void reportLeftOut(const char* caller, const WholeFile& out, const char* path) {
    if (out.leftOut != 0) {
        Logger::debug("PointCloudFileFormat::{}() -> {} points without a position left out : {}", caller, out.leftOut,
                      path);
    }
}

// Whitespace-separated words of the data section, read block by block; line breaks mean nothing.
class Words {
public:
    // The file is held by reference and must outlive this object. A begin at or past the end is
    // allowed and yields no words.
    Words(Impl::PointCloudFileInput& file, uint64_t begin, uint64_t end) : file(file), next(begin), end(end) {}

    // The next word, empty at the end of the data or when a read fails; `broke`, when given, tells whether a line
    // ended since the word before.
    std::string_view word(bool* broke = nullptr) {
        for (;;) {
            skipSpace();
            size_t stop = at;
            while (stop < buffer.size() && !isSpace(buffer[stop])) {
                ++stop;
            }
            // A word that touches the end of the buffer may go on in the next block, so it counts
            // as whole only when a space follows or the data is used up. With "12" at the end of
            // one block and "3.5 " opening the next, the loop refills, scans again and returns
            // "123.5".
            if (stop < buffer.size() || (next >= end && at < buffer.size())) {
                const std::string_view w(buffer.data() + at, stop - at);
                at = stop;
                if (broke) {
                    *broke = lineBreak;
                }
                lineBreak = false;
                return w;
            }
            if (next >= end || !refill()) {
                return {};
            }
        }
    }

    // Whether a line ends (or the data does) before the next word, which stays unread.
    bool lineEnds() {
        // Leaves lineBreak set, so the following word() still reports the break. The end of the
        // data counts as a line end, which makes a last record without a newline a whole one.
        for (;;) {
            skipSpace();
            if (at < buffer.size()) {
                return lineBreak;
            }
            if (next >= end || !refill()) {
                return true;
            }
        }
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

    void skipSpace() {
        while (at < buffer.size() && isSpace(buffer[at])) {
            // Only the newline character counts, so "\r\n" is a single break and a lone carriage
            // return is plain space.
            lineBreak = lineBreak || buffer[at] == '\n';
            ++at;
        }
    }

    // Keeps the unfinished word and appends the next block.
    bool refill() {
        buffer.erase(0, at);
        at = 0;
        const uint64_t n = std::min<uint64_t>(TEXT_BLOCK, end - next);
        const size_t kept = buffer.size();
        buffer.resize(kept + n);
        if (!file.readAt(next, buffer.data() + kept, n)) {
            buffer.resize(kept);
            // Treating the data as finished after a failed read keeps the loops in word() and
            // lineEnds() from trying the same block again.
            next = end;
            return false;
        }
        next += n;
        return true;
    }

    Impl::PointCloudFileInput& file;
    // File offset of the first byte not yet in the buffer; the buffer's bytes before `at` are
    // already used.
    uint64_t next;
    uint64_t end;
    std::string buffer;
    size_t at = 0;
    // A line break was passed since the last word handed out.
    bool lineBreak = false;
};

// The whole word must be consumed: "1.5x" fails, and so does "3.0" for an integer. The words "nan"
// and "inf" do parse as floating values, which is how the holes of a text cloud get as far as the
// position test.
template <typename T> bool parse(std::string_view word, T& value) {
    if (word.empty()) {
        return false;
    }
    const char* first = word.data();
    const char* last = word.data() + word.size();
    if constexpr (std::is_floating_point_v<T>) {
        // std::from_chars takes a minus sign but no leading plus, so the plus is stepped over
        // here.
        if (*first == '+') {
            ++first;
        }
    }
    const auto [ptr, error] = std::from_chars(first, last, value);
    return error == std::errc() && ptr == last;
}

// A packed colour number: read as a double, negative values give 0, values past the range all bits.
uint32_t packedValue(double v) {
    // Written as a negated comparison so that NaN gives 0 too. Both limits are needed because
    // converting a double outside the range of uint32_t is undefined.
    if (!(v > 0.0)) {
        return 0;
    }
    if (v >= 4294967295.0) {
        return 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(v);
}

} // namespace

// Each record is read in header order: front values, x, y, z, middle values, colour, back values.
// `failure` is shared by all these steps; once set, the remaining ones do nothing and the record
// is dropped before it can become a point.
bool readTextPoints(const char* path, const Header::Information& info, WholeFile& out) {
    start(out);
    const auto file = Impl::PointCloudFileInput::open(path, "readTextPoints");
    if (!file) {
        return false;
    }
    const Header::Information::Values& v = info.values;
    const Color& color = info.color;
    try {
        out.points.reserve(static_cast<size_t>(std::max<uint64_t>(info.pointCount, 4)));
    } catch (const std::bad_alloc&) {
        Logger::fatal("PointCloudFileFormat::readTextPoints() -> no memory for {} points : {}", info.pointCount, path);
        return false;
    }
    // A PLY record is one line of exactly its element's values: a line of another count is no vertex (the faces
    // after the vertices of a header that promised more of them), and the read stops before it.
    const bool lines = extensionOf(path) == "ply";
    // The stated end is cut to the file's real size, so a header that promises too much leads to
    // an early end of text and not to reads past the file.
    Words words(*file, info.dataBegin, std::min<uint64_t>(info.dataEnd, file->size()));
    const uint32_t axisValues[3] = {v.x, v.y, v.z};
    const char* failure = nullptr;
    bool shortRecord = false;
    uint64_t records = 0;
    for (uint64_t i = 0; i < info.pointCount && !failure; ++i) {
        bool first = true;
        // A line break before the first word of a record is normal, as it ends the record before;
        // a break before a later word means the line was too short. The word is withheld once a
        // failure is set.
        auto next = [&]() {
            bool broke = false;
            const std::string_view w = words.word(&broke);
            if (w.empty()) {
                failure = "the text ends early";
                shortRecord = true;
            } else if (lines && broke && !first) {
                failure = "a line holds fewer values than a vertex";
                shortRecord = true;
            }
            first = false;
            return failure ? std::string_view() : w;
        };
        // Unused values still go through next(), so they count towards the line checks and can end
        // the read.
        auto skip = [&](uint32_t n) {
            for (uint32_t k = 0; k < n && !failure; ++k) {
                next();
            }
        };
        TPoint<float> p{};
        skip(v.front);
        float xyz[3] = {0.0f, 0.0f, 0.0f};
        for (int axis = 0; axis < 3 && !failure; ++axis) {
            const std::string_view w = next();
            if (!failure && !parse(w, xyz[axis])) {
                failure = "a position does not parse";
            }
            // An axis may span several values, of which the first is the coordinate. The test
            // keeps a count of 0 from wrapping to 4294967295 skips.
            skip(axisValues[axis] > 1 ? axisValues[axis] - 1 : 0);
        }
        skip(v.middle);
        uint8_t bytes[4] = {0, 0, 0, 0};
        uint16_t colorBytes = 0;
        for (uint32_t k = 0; k < v.color && !failure; ++k) {
            const std::string_view w = next();
            if (failure) {
                break;
            }
            if (color.packed && color.floating) {
                float number = 0.0f;
                // Parsed straight to float because the colour is the number's bit pattern, not its
                // size; the four bytes are then copied out unchanged.
                if (!parse(w, number)) {
                    failure = "a colour does not parse";
                } else if (k == 0) {
                    std::memcpy(bytes, &number, 4);
                    colorBytes = 4;
                }
            } else if (color.packed) {
                // A double holds every 32-bit integer exactly, while a float would lose low bits
                // above 16777216 and so change the last channel.
                double number = 0.0;
                if (!parse(w, number)) {
                    failure = "a colour does not parse";
                } else if (k == 0) {
                    const uint32_t value = packedValue(number);
                    std::memcpy(bytes, &value, 4);
                    colorBytes = 4;
                }
            } else if (color.floating) {
                double channel = 0.0;
                if (!parse(w, channel)) {
                    failure = "a colour does not parse";
                } else if (k < 4) {
                    bytes[k] = channelByte(channel, true);
                    colorBytes = static_cast<uint16_t>(k + 1);
                }
            } else {
                unsigned channel = 0;
                if (!parse(w, channel)) {
                    failure = "a colour does not parse";
                } else if (k < 4) {
                    // Clamped before the cast: 300 becomes 255, where the cast alone would give
                    // 44.
                    bytes[k] = static_cast<uint8_t>(std::min(channel, 255u));
                    colorBytes = static_cast<uint16_t>(k + 1);
                }
            }
        }
        skip(v.back);
        // Checked after the back values, when a matching line has nothing left on it. A face line
        // such as "3 0 1 2" after vertices of three values is caught here.
        if (!failure && lines && !words.lineEnds()) {
            failure = "a line holds more values than a vertex";
            shortRecord = true;
        }
        if (failure) {
            break;
        }
        // Counts whole records including those left out below, so with 10 records and 2 holes it
        // is 10 while `points` holds 8.
        ++records;
        p.x = xyz[0];
        p.y = xyz[1];
        p.z = xyz[2];
        if (!positioned(p)) {
            ++out.leftOut;
            continue;
        }
        // Float channels are bytes by now.
        Color byteColor = color;
        // Separate channels were converted above, so their flag is cleared to stop a second
        // conversion. A packed colour keeps its flag because its bytes are still as the file gave
        // them.
        byteColor.floating = color.packed ? color.floating : 0;
        const std::array<uint8_t, 4> rgba = byteColor.toRGBA(bytes, colorBytes);
        std::memcpy(p.color, rgba.data(), 4);
        out.points.push_back(p);
        extend(out, p);
    }
    reportLeftOut("readTextPoints", out, path);
    // Only a wrong number of values in a PLY line counts as the end of the vertices. A word that
    // does not parse goes to the branch below, in PLY files too.
    if (failure && lines && shortRecord) {
        // The vertices end here: the data held fewer than the header gave.
        if (records == 0) {
            Logger::fatal("PointCloudFileFormat::readTextPoints() -> {} at vertex 1 of {}, no vertex read : {}",
                          failure, info.pointCount, path);
            return false;
        }
        Logger::warn("PointCloudFileFormat::readTextPoints() -> {} at vertex {} of {}; {} vertices read : {}", failure,
                     records + 1, info.pointCount, records, path);
    } else if (failure) {
        Logger::fatal("PointCloudFileFormat::readTextPoints() -> {} at point {} of {}, {} points kept : {}", failure,
                      records, info.pointCount, out.points.size(), path);
    }
    return true;
}

// `info` is writable because the point count is corrected when the block's size disagrees, and the
// caller sees the new count.
bool readCompressedPoints(const char* path, Header::Information& info, WholeFile& out) {
    start(out);
    const auto file = Impl::PointCloudFileInput::open(path, "readCompressedPoints");
    if (!file) {
        return false;
    }
    auto invalid = [&](const char* reason) {
        Logger::fatal("The compressed content of the pcd file with binary compressed format is invalid. \n error: {}",
                      reason);
        return false;
    };
    const bool floats = info.xBytes == 4 && info.yBytes == 4 && info.zBytes == 4;
    const bool doubles = info.xBytes == 8 && info.yBytes == 8 && info.zBytes == 8;
    const int channels = info.color.packed ? 1 : info.color.channelCount();
    // The colour must split evenly into channels: 4 bytes in 4 channels pass, 4 bytes in 3 do not.
    // Together with the limit of 4 bytes this keeps the channel copies below within `bytes`.
    const bool colorKnown = info.colorBytes == 0 || ((info.colorBytes == 3 || info.colorBytes == 4) && channels > 0 &&
                                                     info.colorBytes % channels == 0);
    if ((!floats && !doubles) || !colorKnown) {
        Logger::fatal(
            "PointCloudFileFormat::readCompressedPoints() -> unsupported widths x {} y {} z {} colour {} : {}",
            info.xBytes, info.yBytes, info.zBytes, info.colorBytes, path);
        return false;
    }
    // Two 32-bit numbers stand before the block: its compressed size, then its size once unpacked.
    uint32_t sizes[2] = {0, 0};
    if (!file->readAt(info.dataBegin, sizes, sizeof(sizes))) {
        return invalid("the block's sizes are cut off");
    }
    const uint32_t compressed = sizes[0];
    const uint32_t uncompressed = sizes[1];
    const uint16_t stride = static_cast<uint16_t>(info.stride());
    if (uint64_t(uncompressed) != info.pointCount * stride) {
        Logger::fatal("The number of points and the number of points used for decompression are different. \nSome "
                      "data may be lost or incorrect values may be in.");
        // Whole records only: 1605 bytes at a stride of 16 give 100 points and the last 5 bytes go
        // unused. The column offsets below are built from this count.
        info.pointCount = stride == 0 ? 0 : uncompressed / stride;
    }
    // Taking the smaller value first gives 0 instead of a wrapped number when the data begins past
    // the end of the file.
    const uint64_t available = file->size() - std::min<uint64_t>(file->size(), info.dataBegin + sizeof(sizes));
    if (compressed > available) {
        return invalid("the block is cut short");
    }
    // Tested before the buffers are allocated: a block of 100 bytes can unpack to at most 8800, so
    // a larger stated size is refused without reserving memory for it.
    if (uint64_t(uncompressed) > uint64_t(compressed) * LZF_MAX_RATIO) {
        return invalid("the stated size is more than the block can hold");
    }
    std::vector<uint8_t> input, data;
    try {
        input.resize(compressed);
        data.resize(uncompressed);
        out.points.resize(static_cast<size_t>(info.pointCount));
    } catch (const std::bad_alloc&) {
        Logger::fatal("PointCloudFileFormat::readCompressedPoints() -> no memory for {} bytes : {}", uncompressed,
                      path);
        out.points.clear();
        return false;
    }
    if (!file->readAt(info.dataBegin + sizeof(sizes), input.data(), compressed)) {
        out.points.clear();
        return invalid("the block is cut short");
    }
    // Cleared so that an error left by an earlier call is not reported as this one's. If it is
    // still 0 after a wrong length, EINVAL supplies the text.
    errno = 0;
    if (lzfDecompress(input.data(), compressed, data.data(), uncompressed) != uncompressed) {
        out.points.clear();
        return invalid(std::strerror(errno ? errno : EINVAL));
    }
    input = {};
    // Field by field: all values of one field, then the next, in the header's order.
    const uint64_t n = info.pointCount;
    // Each column is n values long, so the per-record offsets are multiplied by n. For 100 points
    // of three floats and no other fields, x starts at 0, y at 400, z at 800 and the colour at
    // 1200.
    const uint8_t* x = data.data() + n * info.offset.front;
    const uint8_t* y = x + n * info.xBytes;
    const uint8_t* z = y + n * info.yBytes;
    const uint8_t* colors = z + n * info.zBytes + n * info.offset.middle;
    const uint16_t channelWidth = channels > 0 ? static_cast<uint16_t>(info.colorBytes / channels) : 0;
    size_t kept = 0;
    for (uint64_t i = 0; i < n; ++i) {
        // `kept` never passes i, so a hole's slot is simply written again by the next record, and
        // the resize after the loop cuts off the unused tail.
        TPoint<float>& p = out.points[kept];
        if (floats) {
            std::memcpy(&p.x, x + 4 * i, 4);
            std::memcpy(&p.y, y + 4 * i, 4);
            std::memcpy(&p.z, z + 4 * i, 4);
        } else {
            double d[3];
            std::memcpy(&d[0], x + 8 * i, 8);
            std::memcpy(&d[1], y + 8 * i, 8);
            std::memcpy(&d[2], z + 8 * i, 8);
            p.x = float(d[0]);
            p.y = float(d[1]);
            p.z = float(d[2]);
        }
        // The colour bytes of the record, in the order a raw record would hold them.
        uint8_t bytes[4] = {0, 0, 0, 0};
        // Every channel has its own column, n * channelWidth bytes long. With n = 100 and one-byte
        // channels, point 7 finds its second channel at colors + 107.
        for (int c = 0; c < channels; ++c) {
            const uint8_t* column = colors + uint64_t(c) * n * channelWidth;
            std::memcpy(bytes + c * channelWidth, column + i * channelWidth, channelWidth);
        }
        const std::array<uint8_t, 4> rgba = info.color.toRGBA(bytes, info.colorBytes);
        std::memcpy(p.color, rgba.data(), 4);
        if (!positioned(p)) {
            ++out.leftOut;
            continue;
        }
        extend(out, p);
        ++kept;
    }
    out.points.resize(kept);
    reportLeftOut("readCompressedPoints", out, path);
    return true;
}

bool readBinaryPoints(const char* path, const Header::Information& info, WholeFile& out) {
    start(out);
    const bool big = info.dataFormat == BINARY_BIG_ENDIAN;
    const bool floats = info.xBytes == 4 && info.yBytes == 4 && info.zBytes == 4;
    const bool doubles = info.xBytes == 8 && info.yBytes == 8 && info.zBytes == 8;
    const Color& color = info.color;
    const int channels = color.packed ? 1 : color.channelCount();
    // A width of 0 marks a colour that does not divide evenly among its channels; the check below
    // then refuses it unless the colour is packed.
    const unsigned width = channels > 0 && info.colorBytes % channels == 0 ? info.colorBytes / channels : 0;
    const bool colorKnown = info.colorBytes == 0 || (color.packed && info.colorBytes == 4) ||
                            (!color.packed && (width == 1 || width == 4 || width == 8));
    if ((info.dataFormat != BINARY && !big) || (!floats && !doubles) || !colorKnown) {
        Logger::fatal("PointCloudFileFormat::readBinaryPoints() -> unsupported widths x {} y {} z {} colour {} : {}",
                      info.xBytes, info.yBytes, info.zBytes, info.colorBytes, path);
        return false;
    }
    const auto file = Impl::PointCloudFileInput::open(path, "readBinaryPoints");
    if (!file) {
        return false;
    }
    const uint64_t stride = info.stride();
    // Dividing the space left avoids the overflow that pointCount * stride could have with a huge
    // count. The first test must come first, since it keeps the subtraction from wrapping.
    if (info.dataBegin > file->size() || info.pointCount > (file->size() - info.dataBegin) / stride) {
        Logger::fatal("PointCloudFileFormat::readBinaryPoints() -> {} records at {} run past the end of the file : {}",
                      info.pointCount, info.dataBegin, path);
        return false;
    }
    try {
        out.points.resize(static_cast<size_t>(info.pointCount));
    } catch (const std::bad_alloc&) {
        Logger::fatal("PointCloudFileFormat::readBinaryPoints() -> no memory for {} points : {}", info.pointCount,
                      path);
        return false;
    }
    // A value of `size` bytes in the file's byte order, turned into this machine's (little-endian) order.
    auto value = [big](const uint8_t* at, unsigned size, void* to) {
        uint8_t bytes[8];
        for (unsigned i = 0; i < size; ++i) {
            // Big-endian 1.0f is stored as 3F 80 00 00 and comes out as 00 00 80 3F. The local
            // buffer limits `size` to 8.
            bytes[i] = big ? at[size - 1 - i] : at[i];
        }
        std::memcpy(to, bytes, size);
    };
    // One-byte channels pass unchanged and 4-byte ones are a float or a signed integer by the
    // header's flag. 8-byte ones are read as a double either way; the flag only selects how
    // channelByte() scales them.
    auto channel = [&](const uint8_t* at) -> uint8_t {
        if (width == 1) {
            return *at;
        }
        if (width == 4 && color.floating) {
            float v;
            value(at, 4, &v);
            return channelByte(v, true);
        }
        if (width == 4) {
            int32_t v;
            value(at, 4, &v);
            return channelByte(v, false);
        }
        double v;
        value(at, 8, &v);
        return channelByte(v, color.floating != 0);
    };
    // At least one record per block, or a stride above TEXT_BLOCK would give 0 and the loop below
    // would never advance. A stride of 16 gives 65536 records.
    const uint64_t perBlock = std::max<uint64_t>(1, TEXT_BLOCK / stride);
    std::vector<uint8_t> block(static_cast<size_t>(std::min(info.pointCount, perBlock) * stride));
    // Place of each channel within the record's colour, negative when the file lacks it. In a
    // blue, green, red record, red is 2 and is read at colors + 2 * width.
    const int positions[4] = {color.red(), color.green(), color.blue(), color.alpha()};
    size_t kept = 0;
    for (uint64_t done = 0; done < info.pointCount;) {
        const uint64_t n = std::min(perBlock, info.pointCount - done);
        if (!file->readAt(info.dataBegin + done * stride, block.data(), n * stride)) {
            Logger::fatal("PointCloudFileFormat::readBinaryPoints() -> the file ended early : {}", path);
            out.points.clear();
            return false;
        }
        for (uint64_t i = 0; i < n; ++i) {
            const uint8_t* record = block.data() + i * stride + info.offset.front;
            TPoint<float>& p = out.points[kept];
            if (floats) {
                value(record, 4, &p.x);
                value(record + 4, 4, &p.y);
                value(record + 8, 4, &p.z);
            } else {
                double d[3];
                for (int a = 0; a < 3; ++a) {
                    value(record + 8 * a, 8, &d[a]);
                }
                p.x = float(d[0]);
                p.y = float(d[1]);
                p.z = float(d[2]);
            }
            const uint8_t* colors = record + info.xBytes + info.yBytes + info.zBytes + info.offset.middle;
            // Opaque white stays for files without colour.
            std::array<uint8_t, 4> rgba = {255, 255, 255, 255};
            if (color.packed && info.colorBytes == 4) {
                uint8_t bytes[4];
                // Reordered as one 4-byte number, so toRGBA() meets the same byte order whichever
                // way the file was written.
                value(colors, 4, bytes);
                rgba = color.toRGBA(bytes, 4);
            } else if (info.colorBytes != 0 && color.mask != 0) {
                for (int c = 0; c < 4; ++c) {
                    // A missing alpha becomes 255, opaque, and any other missing channel 0.
                    rgba[c] = positions[c] >= 0 ? channel(colors + positions[c] * width) : c == 3 ? 255 : 0;
                }
            }
            std::memcpy(p.color, rgba.data(), 4);
            if (!positioned(p)) {
                ++out.leftOut;
                continue;
            }
            extend(out, p);
            ++kept;
        }
        done += n;
    }
    out.points.resize(kept);
    reportLeftOut("readBinaryPoints", out, path);
    return true;
}

} // namespace Tulm::PointCloudFileFormat
