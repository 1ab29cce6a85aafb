// Site JSON and project texts through the route site's readers. Besides surviving, a read that fails must leave no
// areas and no connections behind, and a site that was read must read again from the same text.
//
// Input: one byte whose low bit picks the reader (0 the site JSON reader, 1 the project reader), then the text.
#include "QuietLogger.h"
#include "route/Site.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "RouteReaderFuzz: %s\n", what);
        std::abort();
    }
}

bool readSite(Router::Site& site, bool project, std::string_view text) {
    return project ? site.readProject(text) : site.read(text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLogger::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool project = (data[0] & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    Router::Site site;
    if (!readSite(site, project, text)) {
        check(site.areas.empty() && site.connections.empty(), "a failed read left part of the site");
        return 0;
    }
    const size_t areas = site.areas.size();
    check(readSite(site, project, text), "a site read once is not read again");
    check(site.areas.size() == areas, "a second read gives another number of areas");
    return 0;
}
