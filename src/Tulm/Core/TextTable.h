#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Tulm::Studio {

// Maps keys to the texts the user interface shows. The keys are the English texts themselves, so the interface
// reads correctly without any text file. One dictionary per supported locale; the texts come from ".lang" files,
// one "key<separator>text" line each.
//
// Main thread only.
class TextTable {
public:
    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Node-based, so a text handed out stays where it is while other keys are added.
    using Dictionary = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

    static constexpr int kLocaleCount = 10;
    static constexpr std::array<const char*, kLocaleCount> kLocales = {
        "en_US", "ko_KR", "zh_CN", "zh_TW", "ja_JP", "fr_FR", "de_DE", "it_IT", "pt_BR", "es_ES"};

    TextTable();

    static TextTable& instance();

    // The stored text of `key`; a key without one is first stored as its own text. The result stays valid
    // until the entry is replaced by a load.
    static const char* lookup(Dictionary* dictionary, const char* key);
    // Reads a ".lang" file into the dictionary; a file that cannot be opened leaves it as it is.
    static void load(Dictionary* dictionary, const std::string& path, char separator);

    Dictionary* dictionary(int locale);
    Dictionary* current() { return dictionary(currentLocale); }
    int getCurrentLocale() const { return currentLocale; }
    // An index outside the locale list is ignored.
    void setCurrentLocale(int locale) {
        if (locale >= 0 && locale < kLocaleCount) {
            currentLocale = locale;
        }
    }

private:
    int currentLocale = 0;
    std::array<std::unique_ptr<Dictionary>, kLocaleCount> dictionaries;
};

} // namespace Tulm::Studio
