/*
 * Keeps one dictionary per locale and answers interface texts from them. Loading fills a
 * dictionary from a file, and a lookup adds the keys it misses, so both change the same map and a
 * lookup is not read-only.
 */
#include "Tulm/Core/TextTable.h"

#include <fstream>

namespace Tulm::Studio {

TextTable::TextTable() {
    for (auto& d : dictionaries) {
        d = std::make_unique<Dictionary>();
    }
}

TextTable& TextTable::instance() {
    static TextTable table;
    return table;
}

TextTable::Dictionary* TextTable::dictionary(int locale) {
    return locale >= 0 && locale < kLocaleCount ? dictionaries[locale].get() : nullptr;
}

const char* TextTable::lookup(Dictionary* dictionary, const char* key) {
    if (!key) {
        return "";
    }
    if (!dictionary) {
        return key;
    }
    // The view lets a hit be found without building a std::string; only a miss allocates.
    const std::string_view k(key);
    auto it = dictionary->find(k);
    if (it == dictionary->end()) {
        it = dictionary->emplace(std::string(k), std::string(k)).first;
    }
    return it->second.c_str();
}

void TextTable::load(Dictionary* dictionary, const std::string& path, char separator) {
    if (!dictionary) {
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return;
    }
    std::string line;
    // getline stops at a line feed; a carriage return before it stays part of the text.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Only the first separator splits, so with '=' the line "a=b=c" stores "b=c" under "a".
        // Lines with no separator, key or text are skipped.
        const size_t at = line.find(separator);
        if (at == std::string::npos || at == 0 || at + 1 == line.size()) {
            continue;
        }
        (*dictionary)[line.substr(0, at)] = line.substr(at + 1);
    }
}

} // namespace Tulm::Studio
