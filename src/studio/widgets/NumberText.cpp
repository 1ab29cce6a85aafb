/*
 * Formats and parses numbers under the C locale. Formatting switches the calling thread's locale
 * for the length of the call, while parsing hands the locale to `strtod_l` and leaves the thread's
 * alone.
 */
#include "studio/widgets/NumberText.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

locale_t cLocale() {
    // Made once and kept for the whole run; every thread may use it.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

int FormatNumbers(char* buffer, size_t size, const char* format, ...) {
    CNumericScope scope;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return written;
}

bool ParseNumber(const char* text, double* value) {
    if (!text || !value) {
        return false;
    }
    char* end = nullptr;
    const double parsed = strtod_l(text, &end, cLocale());
    if (end == text) {
        return false;
    }
    while (std::isspace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    // Refuses "1.5x" for its tail, and "nan", "inf" and "1e999" as not finite. `*value` is then
    // left untouched.
    if (*end != '\0' || !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

// `uselocale` returns the locale it replaces, so nested scopes restore correctly when they end in
// reverse order.
CNumericScope::CNumericScope() : previous(uselocale(cLocale())) {}

CNumericScope::~CNumericScope() {
    uselocale(static_cast<locale_t>(previous));
}

} // namespace Tulm::Studio::IntegrationUI
