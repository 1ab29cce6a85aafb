/*
 * Parses an SVG with librsvg and draws it as a white bitmap that keeps only the drawing's alpha.
 * load must succeed before render: it holds the parsed document and its size in pixels, and render
 * scales that size into a cairo viewport. Both return false on failure, and a failed render leaves
 * the caller's buffer as it was.
 */
#include "Tulm/Carto/detail/IconColorMask.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstring>

namespace Tulm::Carto::detail {

struct IconColorMask::Handle {
    RsvgHandle* svg = nullptr;
    ~Handle() {
        if (svg) {
            g_object_unref(svg);
        }
    }
};

IconColorMask::IconColorMask() : handle(std::make_unique<Handle>()) {}

IconColorMask::~IconColorMask() = default;

bool IconColorMask::load(const uint8_t* svg, size_t size) {
    if (handle->svg) {
        g_object_unref(handle->svg);
        handle->svg = nullptr;
    }
    // Zeroed ahead of the first return, so a failed load does not leave the previous document's
    // size behind.
    documentWidth = documentHeight = 0.0;
    if (!svg || size == 0) {
        return false;
    }
    GError* error = nullptr;
    // From memory, with no base file: the document cannot reach any other file.
    handle->svg = rsvg_handle_new_from_data(svg, gsize(size), &error);
    if (!handle->svg) {
        if (error) {
            g_error_free(error);
        }
        return false;
    }
    // Has to come before the size query, since physical units depend on it: at 96 dpi a width of
    // 1in becomes 96 pixels.
    rsvg_handle_set_dpi(handle->svg, 96.0);
    gdouble w = 0.0, h = 0.0;
    // This fails when the width or height is a percentage, which has no pixel size alone. The
    // viewBox then stands in, so "0 0 24 24" gives 24 by 24.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle->svg, &w, &h)) {
        gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
        RsvgLength width{}, height{};
        RsvgRectangle box{};
        rsvg_handle_get_intrinsic_dimensions(handle->svg, &hasWidth, &width, &hasHeight, &height, &hasViewBox, &box);
        if (hasViewBox) {
            w = box.width;
            h = box.height;
        }
    }
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
    if (!(w > 0.0) || !(h > 0.0)) {
        return false;
    }
    documentWidth = w;
    documentHeight = h;
    return true;
}

bool IconColorMask::render(double scale, double enlarge, uint32_t width, uint32_t height,
                           std::vector<uint8_t>& rgba) {
    if (!handle->svg || width == 0 || height == 0) {
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
    // On failure cairo returns an error surface rather than null, and that surface must be
    // destroyed as well.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    // The enlargement grows about the centre of the scaled document. Width 24, scale 2 and enlarge
    // 1.1 give a drawn width of 52.8 starting at -2.4, so it runs to 50.4 and stays centred on 24.
    const double drawnWidth = documentWidth * scale * enlarge, drawnHeight = documentHeight * scale * enlarge;
    RsvgRectangle viewport{(1.0 - enlarge) * documentWidth * scale / 2.0,
                           (1.0 - enlarge) * documentHeight * scale / 2.0, drawnWidth, drawnHeight};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_document(handle->svg, cr, &viewport, &error);
    if (error) {
        g_error_free(error);
    }
    cairo_destroy(cr);
    if (drawn) {
        cairo_surface_flush(surface);
        const uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        rgba.resize(size_t(width) * height * 4);
        for (uint32_t r = 0; r < height; ++r) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(r) * size_t(stride));
            uint8_t* out = rgba.data() + size_t(r) * width * 4;
            for (uint32_t c = 0; c < width; ++c) {
                out[4 * c] = out[4 * c + 1] = out[4 * c + 2] = 255;
                // ARGB32 pixels are native-endian 32-bit words with alpha in the top byte, so the
                // shift works on either byte order.
                out[4 * c + 3] = uint8_t(row[c] >> 24);
            }
        }
    }
    cairo_surface_destroy(surface);
    return drawn;
}

} // namespace Tulm::Carto::detail
