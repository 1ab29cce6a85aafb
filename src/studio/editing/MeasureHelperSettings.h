#pragma once

#include <math/vec2.h>

#include <cstdint>
#include <string>

namespace Tulm::Studio::IntegrationUI {

// How the measure helper labels the ground point under the pointer: the mode (1 "2D" prints x, -z, z; 2 "3D"
// prints x, y, z), text size, offset from the pointer in pixels, text anchor and the two formats. The user edits
// the formats, so they are only ever used after `isSafeFormat` passed. Lives for the process; not stored in the
// preference file. Main thread only.
struct MeasureHelperSettings {
    static constexpr const char* DefaultFormat2D = "(%.4f, %.4f)";
    static constexpr const char* DefaultFormat3D = "(%.4f, %.4f, %.4f)";

    static MeasureHelperSettings& instance();

    // Whether `format` is literal text, "%%" and at most `maxConversions` floating-point conversions
    // (%[-+ 0#]*digits(.digits)?[fFeEgG]); anything else ("%s", "%n", "%d", "*" widths, length modifiers) could read
    // or write memory when given doubles.
    static bool isSafeFormat(const std::string& format, int maxConversions);
    // The read-out for a ground point: mode 1 prints (x, -z, z) with the 2D format, mode 2 (x, y, z) with the 3D
    // format, each falling back to its default when unsafe; empty for another mode.
    std::string format(double x, double y, double z) const;

    int32_t displayMode = 1;
    float fontSize = 10.0f;
    filament::math::float2 labelOffset{16.0f, -16.0f};
    int32_t style = 0;
    std::string format2D = DefaultFormat2D;
    std::string format3D = DefaultFormat3D;
};

} // namespace Tulm::Studio::IntegrationUI
