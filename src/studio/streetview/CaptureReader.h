#pragma once

#include "studio/streetview/StreetView.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace Tulm::Studio {

// Reads a street-view capture (".sv"): an HDF5 file of one or more cameras' images at a series of timestamps, with
// each camera's position and direction (layout versions 0 and 1, stored z-up) or pose (version 2, y-up) at each.
// `read` makes one shot of the owner per readable (timestamp, camera) pair; images stay in the file, which is kept
// open, until `readImage` is asked for one. Every result the file gives is checked: a shot whose pose cannot be
// read, or an image that is missing, of an unusable size or not decodable, is left out with a warning; the
// header's sizes and counts are bounded before anything is allocated from them.
//
// The HDF5 library is built without thread safety: main thread only, like every HDF5 call of the program.
class StreetView::CaptureReader {
public:
    // The root attributes.
    struct Header {
        int32_t imageWidth = 0;
        int32_t imageHeight = 0;
        int32_t numTimestamps = 0;
        int32_t numImages = 0;
        int32_t version = 0;
        // Empty and `hasCompression` false when the file names none ("none" is meant).
        std::string compression;
        bool hasCompression = false;
        int8_t convertedToYUp = 0;
        // fx, fy, cx, cy by camera name.
        std::map<std::string, std::array<double, 4>> intrinsics;
    };

    // The largest image side and pixel count taken from a file (a texture's limits), and the largest encoded
    // image read.
    static constexpr int32_t MaxImageSide = 16384;
    static constexpr uint64_t MaxImagePixels = 16384ull * 8192ull;
    static constexpr uint64_t MaxEncodedBytes = 256ull << 20;

    // Without an owner, `read` reads everything it would and makes no shots (the check of a file from outside).
    CaptureReader(std::string path, StreetView* owner);
    ~CaptureReader();
    CaptureReader(const CaptureReader&) = delete;
    CaptureReader& operator=(const CaptureReader&) = delete;

    // Opens the file, reads the header and every shot; false for a file that cannot be opened, has no images
    // ("num_imgs" 0 or absent), an unsupported version, or gives no shot.
    bool read();
    // Whether the file passed the check that `read` runs first in a child process (Tulm::Format::HDF5Probe):
    // false, with a WARN line, for a file on which HDF5 crashes, hangs or leaks.
    static bool passesProbe(const std::string& path);
    // One image of imageWidth x imageHeight x 4 bytes (RGBA) into `pixels`, which is made when empty (a decoded
    // image hands over the decoder's own buffer instead of a copy); false, with a warning, when it cannot be read
    // whole (nothing of it is then trusted).
    bool readImage(StreetView::PixelBuffer& pixels, const std::string& cameraName, const std::string& timestampName);

    // Whether the header's image size can be read into a texture.
    bool hasUsableImageSize() const;

    const std::string path;
    StreetView* const owner;
    int64_t file = -1;
    Header header;

private:
    bool readHeader(int64_t root);
    bool readShots(int64_t root);
    // The shot of camera `camera` at timestamp group `timestamp` (open), or false with a warning.
    bool readShot(int64_t timestamp, int64_t cameras, const std::string& camera, filament::math::double3& position,
                  filament::math::double3& right, filament::math::double3& direction);
    bool readRaw(int64_t dataset, StreetView::PixelBuffer& pixels);
    bool readEncoded(int64_t dataset, StreetView::PixelBuffer& pixels);
    // The compression the header names, "none" when it names none.
    const std::string& compression() const;
};

} // namespace Tulm::Studio
