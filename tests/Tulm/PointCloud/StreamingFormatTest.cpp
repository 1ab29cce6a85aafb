/*
 * Checks that formatFixed rounds to the requested number of decimals, groups thousands with
 * apostrophes and prints the same text under a German global locale.
 */
#include "Tulm/PointCloud/StreamingFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

using Tulm::streaming::utils::formatFixed;

TEST(StreamingFormat, FixedDecimalsWithAFullStopAndApostrophes) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {1234.5, 2, "1'234.50"}, {0.0, 2, "0.00"},       {12.3456, 3, "12.346"},
        {1234567.891, 2, "1'234'567.89"}, {999.999, 2, "1'000.00"}, {-4321.0, 1, "-4'321.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatFixed(c.value, c.decimals), c.text);
    }
    // The same under a locale of decimal commas.
    const std::locale previous = std::locale::global(std::locale());
    try {
        std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::exception&) {
        // The named locale is built before global() is called, so when it is missing and its
        // constructor throws, the global locale is still unchanged.
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    }
    EXPECT_EQ(formatFixed(1234.5, 2), "1'234.50");
    std::locale::global(previous);
}
