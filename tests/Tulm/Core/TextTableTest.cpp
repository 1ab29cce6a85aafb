/*
 * Writes a small language file, loads it into a dictionary and checks which lines become entries
 * and what a lookup answers. Key and text are split at the first tab, and a later line with the
 * same key replaces the earlier one. A lookup without an entry answers with the key itself and
 * stores it, so lookups change the dictionary's size.
 */
#include "Tulm/Core/TextTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string writeFile(const std::string& name, const std::string& bytes) {
    std::string path = ::testing::TempDir() + name + std::to_string(::getpid());
    // Binary mode keeps the carriage return as written, and the temporary stream closes at the end
    // of this statement, so the file is complete before it is loaded.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace

TEST(TextTable, LangFileRules) {
    using Dictionary = Tulm::Studio::TextTable::Dictionary;
    const std::string file = "Open Project\tProjekt öffnen\n"
                             "#Comment\tnot a text\n"
                             " #Blank\tstored\n"
                             "\n"
                             "Empty\t\n"
                             "Tabs\tone\ttwo\n"
                             "NoSeparator\n"
                             "\tno key\n"
                             "Windows\tline\r\n"
                             "Open Project\tsecond wins\n"
                             "Last\tno newline";
    const std::string path = writeFile("lang", file);
    Dictionary dictionary;
    Tulm::Studio::TextTable::load(&dictionary, path, '\t');
    std::remove(path.c_str());

    struct Case {
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"Open Project", "second wins"},
        {"#Comment", "#Comment"},
        {" #Blank", "stored"},
        {"Empty", "Empty"},
        {"Tabs", "one\ttwo"},
        {"NoSeparator", "NoSeparator"},
        {"Windows", "line\r"},
        {"Last", "no newline"},
        {"Never seen", "Never seen"},
    };
    const size_t loaded = dictionary.size();
    // The five are Open Project, #Blank with its leading space, Tabs, Windows and Last.
    EXPECT_EQ(loaded, 5u);
    for (const auto& c : cases) {
        EXPECT_STREQ(Tulm::Studio::TextTable::lookup(&dictionary, c.key), c.text) << c.key;
    }
    // A missing key is added once and then found.
    const char* first = Tulm::Studio::TextTable::lookup(&dictionary, "Never seen");
    // This compares pointers, so both lookups must return the same stored text.
    EXPECT_EQ(Tulm::Studio::TextTable::lookup(&dictionary, "Never seen"), first);
    // The four added keys are #Comment, Empty, NoSeparator and Never seen.
    EXPECT_EQ(dictionary.size(), loaded + 4);
}

TEST(TextTable, MissingFileAndLocales) {
    auto& table = Tulm::Studio::TextTable::instance();
    EXPECT_EQ(table.getCurrentLocale(), 0);
    EXPECT_STREQ(Tulm::Studio::TextTable::kLocales[9], "es_ES");
    EXPECT_EQ(table.dictionary(10), nullptr);
    Tulm::Studio::TextTable::Dictionary dictionary;
    Tulm::Studio::TextTable::load(&dictionary, "/nonexistent/en_US.lang", '\t');
    EXPECT_TRUE(dictionary.empty());
    EXPECT_STREQ(Tulm::Studio::TextTable::lookup(table.current(), "en_US"), "en_US");
}
