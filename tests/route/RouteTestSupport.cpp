/*
 * Joins a data file's name onto the route test data folder.
 */
#include "RouteTestSupport.h"

#include "TestPaths.h"

namespace routetest {

std::string dataPath(const std::string& name) {
    return std::string(VELMORA_TEST_DATA) + "/route/" + name;
}

} // namespace routetest
