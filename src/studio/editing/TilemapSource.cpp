/*
 * Keeps the process's list of map sources and a plain pointer to the current one, which does not
 * own its target.
 */
#include "studio/editing/TilemapSource.h"

namespace Tulm {

namespace {

TilemapSource*& currentSource() {
    static TilemapSource* source = nullptr;
    return source;
}

} // namespace

std::vector<TilemapSource>& TilemapSource::sources() {
    static std::vector<TilemapSource> list;
    return list;
}

TilemapSource* TilemapSource::current() {
    return currentSource();
}

void TilemapSource::setCurrent(TilemapSource* source) {
    currentSource() = source;
}

bool TilemapSource::initializeDefaults() {
    std::vector<TilemapSource>& list = sources();
    // Reset before the clear, which would leave the pointer dangling.
    currentSource() = nullptr;
    list.clear();
    // The map-style stand-in serves these styles on loopback.
    list.push_back(TilemapSource{"Streets", "style/streets.json"});
    list.push_back(TilemapSource{"Satellite", "style/satellite.json"});
    // Set only after both insertions, because a growing vector moves its elements.
    currentSource() = &list.front();
    return true;
}

} // namespace Tulm
