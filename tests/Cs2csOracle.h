#pragma once

// PROJ's cs2cs (proj-bin) as the oracle of the coordinate conversions: the given input lines (two coordinates
// each, in the source CRS's own axis order) through "cs2cs -f %.6f", read back as the target's first two values.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

inline std::vector<std::pair<double, double>> cs2cs(const std::filesystem::path& folder, const std::string& from,
                                                    const std::string& to, const std::string& lines) {
    const std::filesystem::path in = folder / "points.txt";
    std::ofstream(in) << lines;
    std::vector<std::pair<double, double>> out;
    FILE* pipe = ::popen(("cs2cs -f %.6f " + from + " " + to + " < '" + in.string() + "'").c_str(), "r");
    if (!pipe) {
        return out;
    }
    double a = 0, b = 0, c = 0;
    while (std::fscanf(pipe, "%lf %lf %lf", &a, &b, &c) == 3) {
        out.emplace_back(a, b);
    }
    ::pclose(pipe);
    return out;
}
