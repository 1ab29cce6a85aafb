#pragma once

#include <string>
#include <vector>

namespace Tulm {

// A base-map source the map layer can draw: its label, and the style address the tile trees read. The process
// keeps one list and one current source; the map layer follows the current one by itself. Main thread only.
class TilemapSource {
public:
    std::string label;
    std::string styleAddress;

    static std::vector<TilemapSource>& sources();
    // The current source; null while the list is empty or the built-in sources could not be set up.
    static TilemapSource* current();
    static void setCurrent(TilemapSource* source);
    // Fills the list with the built-in sources and makes the first current; false when there is none.
    static bool initializeDefaults();
};

} // namespace Tulm
