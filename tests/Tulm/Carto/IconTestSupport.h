#pragma once

// Real icons for the atlas tests: the built-in atlas's styles with their Adwaita symbolic icons
// (adwaita-icon-theme), rsvg-convert (librsvg2-bin) as the reference drawing, pngcheck as the PNG checker.
#include "TestPaths.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct AtlasIcon {
    int32_t code = 0;
    std::string name;
    std::string path; // the theme's file
};

inline const char* iconThemeRoot() {
    return "/usr/share/icons/Adwaita/scalable";
}

// Every style of the built-in atlas's source with the path of its icon; empty when the theme is not installed.
inline std::vector<AtlasIcon> builtInIcons() {
    std::vector<AtlasIcon> icons;
    std::ifstream in(VELMORA_POI_ATLAS_SOURCE);
    const nlohmann::json source = nlohmann::json::parse(in, nullptr, false);
    if (source.is_discarded()) {
        return icons;
    }
    for (const auto& style : source["styles"]) {
        AtlasIcon icon;
        icon.code = style["code"].get<int32_t>();
        icon.name = style["name"].get<std::string>();
        icon.path = std::string(iconThemeRoot()) + "/" + style["icon"].get<std::string>();
        if (!std::filesystem::exists(icon.path)) {
            return {};
        }
        icons.push_back(icon);
    }
    return icons;
}

inline bool haveProgram(const char* name) {
    return std::system(fmt::format("command -v {} >/dev/null 2>&1", name).c_str()) == 0;
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// RGBA8 pixels of a PNG, rows top first; empty when it does not decode.
inline std::vector<uint8_t> decodePng(const std::vector<uint8_t>& png, int& width, int& height) {
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(png.data(), int(png.size()), &width, &height, &channels, 4);
    if (!pixels) {
        return {};
    }
    std::vector<uint8_t> out(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    return out;
}

// rsvg-convert's drawing of the SVG at `size` pixels wide (the height as the drawing scales), enlarged by
// `enlarge` about the centre on a page of that size; RGBA8 rows top first, empty on failure.
inline std::vector<uint8_t> rsvgConvert(const std::string& svgPath, int size, int height, double enlarge,
                                        const std::filesystem::path& scratch, int& w, int& h) {
    const std::string out = (scratch / "rsvg.png").string();
    const double drawnWidth = size * enlarge, drawnHeight = height * enlarge;
    const std::string command = fmt::format(
        "rsvg-convert --page-width={} --page-height={} --left={} --top={} --width={} --height={} -o '{}' '{}'", size, height,
        (size - drawnWidth) / 2.0, (height - drawnHeight) / 2.0, drawnWidth, drawnHeight, out, svgPath);
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    return decodePng(readBytes(out), w, h);
}

// Intersection over union of two masks, each pixel inside where its alpha (byte 3) is at least 128.
inline double alphaIoU(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t both = 0, either = 0;
    for (size_t i = 3; i < a.size() && i < b.size(); i += 4) {
        const bool x = a[i] >= 128, y = b[i] >= 128;
        both += x && y;
        either += x || y;
    }
    return either ? double(both) / double(either) : 1.0;
}
