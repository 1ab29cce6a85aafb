// Preference file texts through the preference record's reader. Besides surviving, every number read must be one
// the studio can show and the writer can write: finite, so that a saved file never holds null for a number, and
// within the range its menu offers. What
// the writer writes must read back to the same text.
//
// Input: the file's text.
#include "QuietLogger.h"
#include "studio/core/Preference.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "PreferenceReaderFuzz: %s\n", what);
        std::abort();
    }
}

void checkColor(const std::array<float, 4>& color) {
    for (float c : color) {
        check(std::isfinite(c), "a colour component is not finite");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLogger::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Tulm::Studio::Preference preference;
    if (!preference.fromText(text, "fuzz")) {
        return 0;
    }
    check(std::isfinite(preference.planShapeFillAlpha), "the shape fill alpha is not finite");
    check(std::isfinite(preference.planLabelFontSize), "the label font size is not finite");
    check(std::isfinite(preference.planStageOffAlpha), "the stage-off alpha is not finite");
    // Every value read lies in the range its menu offers, so the menus may take it as one of theirs.
    using Tulm::Studio::Preference;
    check(preference.planLabelFontSize >= Preference::kMinLabelFontSize &&
              preference.planLabelFontSize <= Preference::kMaxLabelFontSize,
          "the label font size is outside its range");
    check(preference.msaaSamples >= Preference::kMinMsaaSamples && preference.msaaSamples <= Preference::kMaxMsaaSamples,
          "the sample count is outside its range");
    check(preference.localeType >= -1 && preference.localeType < Preference::kLocales, "the locale is outside its range");
    for (float alpha : {preference.planShapeFillAlpha, preference.planStageOffAlpha}) {
        check(alpha >= 0.0f && alpha <= 1.0f, "an opacity is outside its range");
    }
    for (const Tulm::Studio::ScreenPreference& screen : preference.screens) {
        checkColor(screen.skyboxColor);
        checkColor(screen.gridLineColor);
    }
    const std::string written = preference.toText();
    Tulm::Studio::Preference again;
    check(again.fromText(written, "fuzz"), "the written text is not read");
    check(again.toText() == written, "the written text does not read back to itself");
    return 0;
}
