/*
 * Expands one LZF block in a single pass over its control bytes. A control byte announces either
 * literal bytes to copy from the input or a back-reference to bytes already written, so the output
 * buffer doubles as the dictionary. Lengths are compared with the space left before each copy, and
 * the first failure ends the call with 0 and errno set.
 */
#include "Tulm/PointCloud/LZF.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace Tulm::PointCloudFileFormat {

size_t lzfDecompress(const void* input, size_t inputLength, void* output, size_t outputCapacity) {
    const auto* in = static_cast<const uint8_t*>(input);
    const uint8_t* const inEnd = in + inputLength;
    auto* const outBegin = static_cast<uint8_t*>(output);
    uint8_t* out = outBegin;
    uint8_t* const outEnd = outBegin + outputCapacity;
    while (in < inEnd) {
        size_t control = *in++;
        // Values 0 to 31 mean 1 to 32 literal bytes.
        if (control < 32) {
            const size_t length = control + 1;
            if (length > size_t(outEnd - out)) {
                errno = E2BIG;
                return 0;
            }
            if (length > size_t(inEnd - in)) {
                errno = EINVAL;
                return 0;
            }
            std::memcpy(out, in, length);
            out += length;
            in += length;
            continue;
        }
        size_t length = control >> 5;
        // A length field of 7 means one more byte is added, so the longest copy is 7 + 255 + 2 =
        // 264 bytes.
        if (length == 7) {
            if (in >= inEnd) {
                errno = EINVAL;
                return 0;
            }
            length += *in++;
        }
        if (in >= inEnd) {
            errno = EINVAL;
            return 0;
        }
        // Control 0x25 followed by 0x10 gives length 1 + 2 = 3 and distance 5 * 256 + 16 + 1 =
        // 1297.
        const size_t distance = ((control & 0x1F) << 8) + *in++ + 1;
        length += 2;
        if (length > size_t(outEnd - out)) {
            errno = E2BIG;
            return 0;
        }
        if (distance > size_t(out - outBegin)) {
            errno = EINVAL;
            return 0;
        }
        const uint8_t* from = out - distance;
        if (distance >= length) {
            std::memcpy(out, from, length);
            out += length;
        } else {
            // The copy overlaps its own output: byte by byte repeats the run.
            for (size_t i = 0; i < length; ++i) {
                *out++ = *from++;
            }
        }
    }
    return size_t(out - outBegin);
}

} // namespace Tulm::PointCloudFileFormat
