#pragma once

// Texture files for the loader tests: PNGs written with zlib (any colour type, 8 or 16 bits), and KTX
// environments made by Filament's own cmgen, with a way to replace their "sh" entry.
#include "ScratchFolder.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace texfix {

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) {
        out.push_back(uint8_t(v >> s));
    }
}

inline void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    put32(png, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// Colour types: 0 grey, 2 RGB, 4 grey and alpha, 6 RGBA. `sample(x, y, c)` gives each sample (16 bits wide; an
// 8-bit file keeps the high byte).
template <typename F>
std::vector<uint8_t> png(uint32_t w, uint32_t h, int colorType, int depth, F sample) {
    const int channels = colorType == 0 ? 1 : colorType == 2 ? 3 : colorType == 4 ? 2 : 4;
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                const uint16_t v = sample(x, y, c);
                raw.push_back(uint8_t(v >> 8));
                if (depth == 16) {
                    raw.push_back(uint8_t(v));
                }
            }
        }
    }
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(size);
    compress(packed.data(), &size, raw.data(), uLong(raw.size()));
    packed.resize(size);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32(header, w);
    put32(header, h);
    header.insert(header.end(), {uint8_t(depth), uint8_t(colorType), 0, 0, 0});
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

inline bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

inline std::vector<uint8_t> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// cmgen's deployment of a small equirectangular gradient: <folder>/env/env_ibl.ktx, env_skybox.ktx and sh.txt.
// Empty when cmgen is not installed or fails.
inline std::string cmgenEnvironment(const std::string& folder) {
    if (!haveTool("cmgen")) {
        return {};
    }
    const std::string input = folder + "/source.png";
    write(input, png(64, 32, 2, 8, [](uint32_t x, uint32_t y, int c) {
              return uint16_t(c == 0 ? x * 1024 : c == 1 ? y * 2048 : 0xC000);
          }));
    const std::string deploy = folder + "/env";
    const std::string command = "cmgen --quiet --deploy=" + deploy + " --format=ktx --size=16 " + input +
                                " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    return deploy;
}

inline uint32_t word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The same container with its key-value block replaced by one "sh" entry holding `text` (none when null).
inline std::vector<uint8_t> withHarmonics(const std::vector<uint8_t>& ktx, const char* text) {
    const uint32_t oldKeyValue = word(ktx, 60);
    std::vector<uint8_t> block;
    if (text) {
        std::string entry = std::string("sh") + '\0' + text + '\0';
        const uint32_t n = uint32_t(entry.size());
        block.resize(4);
        std::memcpy(block.data(), &n, 4);
        block.insert(block.end(), entry.begin(), entry.end());
        while (block.size() % 4) {
            block.push_back(0);
        }
    }
    std::vector<uint8_t> out(ktx.begin(), ktx.begin() + 64);
    const uint32_t n = uint32_t(block.size());
    std::memcpy(out.data() + 60, &n, 4);
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), ktx.begin() + 64 + oldKeyValue, ktx.end());
    return out;
}

} // namespace texfix
