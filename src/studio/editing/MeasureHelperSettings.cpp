/*
 * Turns a ground point into the measure helper's label text through a printf format that the user
 * may have edited. The format is checked again on each call, so an edit takes effect, or falls
 * back to the default, at the next label.
 */
#include "studio/editing/MeasureHelperSettings.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace Tulm::Studio::IntegrationUI {

MeasureHelperSettings& MeasureHelperSettings::instance() {
    static MeasureHelperSettings settings;
    return settings;
}

bool MeasureHelperSettings::isSafeFormat(const std::string& format, int maxConversions) {
    int conversions = 0;
    const size_t n = format.size();
    for (size_t i = 0; i < n; ++i) {
        if (format[i] == '\0') {
            return false;
        }
        if (format[i] != '%') {
            continue;
        }
        if (++i < n && format[i] == '%') {
            continue;
        }
        // strchr also matches the terminating null, so an embedded '\0' has to be ruled out
        // separately, here and at the conversion letter.
        while (i < n && std::strchr("-+ 0#", format[i]) && format[i] != '\0') {
            ++i;
        }
        while (i < n && std::isdigit(static_cast<unsigned char>(format[i]))) {
            ++i;
        }
        if (i < n && format[i] == '.') {
            ++i;
            if (i >= n || !std::isdigit(static_cast<unsigned char>(format[i]))) {
                return false;
            }
            while (i < n && std::isdigit(static_cast<unsigned char>(format[i]))) {
                ++i;
            }
        }
        // A '%' at the very end of the text arrives here with i == n and is refused.
        if (i >= n || !std::strchr("fFeEgG", format[i]) || format[i] == '\0') {
            return false;
        }
        if (++conversions > maxConversions) {
            return false;
        }
    }
    return true;
}

std::string MeasureHelperSettings::format(double x, double y, double z) const {
    // snprintf cuts a longer result at 255 characters, so "%300f" shortens the label.
    char text[256];
    if (displayMode == 1) {
        const char* f = isSafeFormat(format2D, 2) ? format2D.c_str() : DefaultFormat2D;
        // With the default format the point (1, 2, 3) reads "(1.0000, -3.0000)".
        std::snprintf(text, sizeof(text), f, x, -z, z);
    } else if (displayMode == 2) {
        const char* f = isSafeFormat(format3D, 3) ? format3D.c_str() : DefaultFormat3D;
        std::snprintf(text, sizeof(text), f, x, y, z);
    } else {
        return {};
    }
    return text;
}

} // namespace Tulm::Studio::IntegrationUI
