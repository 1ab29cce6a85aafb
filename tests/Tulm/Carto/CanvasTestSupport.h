#pragma once

// Helpers of the canvas tests: reading pixels back, running the Python oracles, finding Debian's fonts.
#include "Tulm/Carto/Canvas.h"
#include "TestPaths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace CanvasTest {

inline std::vector<uint8_t> rgba(const Tulm::Carto::Canvas& canvas) {
    std::vector<uint8_t> out(size_t(canvas.width()) * size_t(canvas.height()) * 4);
    canvas.getImageData(out.data(), canvas.width(), canvas.height(), canvas.width() * 4, 0, 0);
    return out;
}

inline std::vector<uint8_t> alpha(const Tulm::Carto::Canvas& canvas) {
    const std::vector<uint8_t> all = rgba(canvas);
    std::vector<uint8_t> out(all.size() / 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = all[4 * i + 3];
    return out;
}

// Sum of alpha over the canvas in pixels (each pixel contributes 0..1).
inline double coveredArea(const Tulm::Carto::Canvas& canvas) {
    double sum = 0.0;
    for (uint8_t a : alpha(canvas))
        sum += a / 255.0;
    return sum;
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool fileExists(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

inline std::string dataPath(const std::string& name) {
    return std::string(VELMORA_TEST_DATA) + "/carto/" + name;
}

// True when Debian's python3 can import `module` (python3-cairo, python3-fonttools).
inline bool pythonHas(const char* module) {
    if (!fileExists("/usr/bin/python3"))
        return false;
    const std::string command = std::string("/usr/bin/python3 -c 'import ") + module + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// A private scratch folder for the test process, made on first use.
inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        char name[] = "/tmp/velmora-canvastest-XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

// Runs a Python script of tests/data/carto with `input` on its standard input; its standard output is returned.
inline bool runPython(const std::string& script, const std::string& arguments, const std::string& input,
                      std::vector<uint8_t>& output) {
    const std::string in = scratchFolder() + "/stdin.txt", out = scratchFolder() + "/stdout.bin";
    {
        std::ofstream file(in);
        file << input;
    }
    const std::string command =
        "/usr/bin/python3 '" + dataPath(script) + "' " + arguments + " < '" + in + "' > '" + out + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    output = readFile(out);
    return true;
}

} // namespace CanvasTest
