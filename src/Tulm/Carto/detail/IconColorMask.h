#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tulm::Carto::detail {

// An SVG document drawn by librsvg (through cairo) as a white mask: its alpha as rsvg draws it, red, green and
// blue 255. The drawing is enlarged by a factor about the bitmap's centre, and what then falls outside is cut off.
// One thread uses an object at a time.
class IconColorMask {
public:
    IconColorMask();
    ~IconColorMask();
    IconColorMask(const IconColorMask&) = delete;
    IconColorMask& operator=(const IconColorMask&) = delete;

    // Parses the document; false when librsvg cannot read it or it has no positive size (its width and height in
    // pixels at 96 dpi, or its view box's when it gives none).
    bool load(const uint8_t* svg, size_t size);
    double width() const { return documentWidth; }
    double height() const { return documentHeight; }
    // The loaded document at `scale` x `enlarge` into a `width` x `height` RGBA8 bitmap, rows top first.
    bool render(double scale, double enlarge, uint32_t width, uint32_t height, std::vector<uint8_t>& rgba);

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
    double documentWidth = 0.0;
    double documentHeight = 0.0;
};

} // namespace Tulm::Carto::detail
