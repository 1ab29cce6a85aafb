#include "Tulm/PointCloud/StreamingFormat.h"

#include <iomanip>
#include <iostream>
#include <sstream>

namespace Tulm::streaming::utils {

std::string formatFixed(double value, int decimals) {
    std::ostringstream out;
    // The standard output's locale with only its numeric punctuation replaced; the locale owns the facet.
    out.imbue(std::locale(std::cout.getloc(), new punct_facet()));
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

} // namespace Tulm::streaming::utils
