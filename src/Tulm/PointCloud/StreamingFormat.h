#pragma once

#include <locale>
#include <string>

namespace Tulm::streaming::utils {

// Numbers in the conversion's progress lines: a full stop before the decimals and an apostrophe between groups of
// three digits, whatever the process's locale (1'234.50).
class punct_facet : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return '.'; }
    char do_thousands_sep() const override { return '\''; }
    std::string do_grouping() const override { return "\3"; }
};

// Fixed-point text with exactly `decimals` digits after the point. Any thread.
std::string formatFixed(double value, int decimals);

} // namespace Tulm::streaming::utils
