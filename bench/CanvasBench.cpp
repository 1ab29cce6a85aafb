// The vector canvas against cairo (libcairo2, image surfaces) on the same shapes: filled and stroked circles of 64
// to 256 pixels, as the POI atlas draws its icon badges, and a 128 x 128 image drawn onto a canvas. Each benchmark
// times the canvas in the loop, then cairo for as many iterations, and reports `ratio` = canvas time / cairo time
// (below 1: the canvas is faster).
#include "Tulm/Carto/Canvas.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Tulm::Carto::Canvas;
using Clock = std::chrono::steady_clock;

constexpr double kPi = 3.14159265358979;

// The atlas builder's circle: 16 cubics of pi/8.
void canvasCircle(Canvas& canvas, float c, float r) {
    canvas.beginPath();
    canvas.lineTo(c + r, c);
    const float k = 0.13132188f * r;
    for (int i = 0; i < 16; ++i) {
        const float a = float(i * kPi / 8), b = float((i + 1) * kPi / 8);
        const float px = c + r * std::cos(a), py = c + r * std::sin(a);
        const float qx = c + r * std::cos(b), qy = c + r * std::sin(b);
        canvas.bezierCurveTo(px - k * std::sin(a), py + k * std::cos(a), qx + k * std::sin(b), qy - k * std::cos(b), qx,
                             qy);
    }
}

template <typename F> double seconds(int64_t iterations, F&& draw) {
    const auto start = Clock::now();
    for (int64_t i = 0; i < iterations; ++i)
        draw();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Cairo {
    explicit Cairo(int size) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cr = cairo_create(surface);
        cairo_set_source_rgba(cr, 0.9, 0.3, 0.1, 1.0);
    }
    ~Cairo() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

void report(benchmark::State& state, double ours, double cairo) {
    state.counters["ratio"] = ours / cairo;
    state.counters["cairo_us"] = cairo * 1e6 / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

void BM_FillCircle(benchmark::State& state) {
    const int size = int(state.range(0));
    const float c = size * 0.5f, r = size * 0.5f - 4.0f;
    Canvas canvas(size, size);
    canvas.setColor(0, 0.9f, 0.3f, 0.1f, 1);
    double ours = 0;
    for (auto _ : state) {
        ours += seconds(1, [&] {
            canvasCircle(canvas, c, r);
            canvas.fill();
        });
    }
    Cairo peer(size);
    const double cairo = seconds(state.iterations(), [&] {
        cairo_arc(peer.cr, c, c, r, 0, 2 * kPi);
        cairo_fill(peer.cr);
    });
    report(state, ours, cairo);
}
BENCHMARK(BM_FillCircle)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StrokeCircle(benchmark::State& state) {
    const int size = int(state.range(0));
    const float c = size * 0.5f, r = size * 0.5f - 4.0f;
    Canvas canvas(size, size);
    canvas.setColor(1, 0.9f, 0.3f, 0.1f, 1);
    canvas.setLineWidth(4);
    double ours = 0;
    for (auto _ : state) {
        ours += seconds(1, [&] {
            canvasCircle(canvas, c, r);
            canvas.stroke();
        });
    }
    Cairo peer(size);
    cairo_set_line_width(peer.cr, 4);
    cairo_set_line_join(peer.cr, CAIRO_LINE_JOIN_MITER);
    const double cairo = seconds(state.iterations(), [&] {
        cairo_arc(peer.cr, c, c, r, 0, 2 * kPi);
        cairo_stroke(peer.cr);
    });
    report(state, ours, cairo);
}
BENCHMARK(BM_StrokeCircle)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A 128 x 128 image with soft alpha drawn at scale 1 (Arg 128) or scaled up to twice its size (Arg 256).
void BM_DrawImage128(benchmark::State& state) {
    const int size = int(state.range(0));
    std::vector<uint8_t> rgba(128 * 128 * 4);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            uint8_t* p = &rgba[size_t(y * 128 + x) * 4];
            p[0] = uint8_t(x * 2), p[1] = uint8_t(y * 2), p[2] = uint8_t(255 - x), p[3] = uint8_t(128 + (x ^ y) / 2);
        }
    Canvas canvas(size, size);
    double ours = 0;
    for (auto _ : state) {
        ours += seconds(1, [&] { canvas.drawImage(rgba.data(), 128, 128, 128 * 4, 0, 0, float(size), float(size)); });
    }
    // cairo takes premultiplied BGRA: converted once, outside the timing (the canvas converts on every call).
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 128, 128);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const uint8_t* p = &rgba[size_t(y * 128 + x) * 4];
            uint32_t* q = reinterpret_cast<uint32_t*>(data + y * stride) + x;
            const uint32_t a = p[3];
            *q = (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
        }
    cairo_surface_mark_dirty(image);
    Cairo peer(size);
    const double cairo = seconds(state.iterations(), [&] {
        cairo_save(peer.cr);
        cairo_scale(peer.cr, size / 128.0, size / 128.0);
        cairo_set_source_surface(peer.cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(peer.cr), CAIRO_FILTER_GOOD);
        cairo_paint(peer.cr);
        cairo_restore(peer.cr);
    });
    cairo_surface_destroy(image);
    report(state, ours, cairo);
}
BENCHMARK(BM_DrawImage128)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
