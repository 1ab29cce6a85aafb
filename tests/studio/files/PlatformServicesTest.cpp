// The Linux platform layer: executable location, XDG folders, the private settings folder, NFC, the opener and the
// locale.
#include "studio/files/PlatformServices.h"

#include "ScratchFolder.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type
// and keeps the permission bits with set-id and sticky. A path that cannot be read gives 0, which
// matches none of the modes expected below.
mode_t modeOf(const fs::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Reads the file byte for byte. One that cannot be opened gives an empty string, the same as an
// empty file.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// UTF-8 of the code points in a NormalizationTest field ("0044 0307").
std::string utf8Of(const std::string& field) {
    std::istringstream in(field);
    std::string hex, out;
    // The code points are separated by spaces, and the loop ends with the field. Text that is not
    // hexadecimal makes stoul throw, which fails the test.
    while (in >> hex) {
        const unsigned long cp = std::stoul(hex, nullptr, 16);
        // The number of bytes follows from the size of the code point; the first byte takes the
        // top bits and each later one six more. 0044 stays 44, and 0307 becomes CC 87, since 0x307
        // >> 6 is 0x0C and the low six bits are 7.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // Three bytes: 1E0A gives E1 B8 8A, from the parts 1, 38 and 0A.
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Unicode's conformance file from the unicode-data package, plain or as Debian ships it (bzip2); "" when absent.
std::string normalizationTestText() {
    const fs::path plain = "/usr/share/unicode/NormalizationTest.txt";
    if (fs::exists(plain)) {
        return readFile(plain);
    }
    const fs::path packed = "/usr/share/unicode/NormalizationTest.txt.bz2";
    FILE* file = std::fopen(packed.c_str(), "rb");
    if (!file) {
        return {};
    }
    int error = BZ_OK;
    BZFILE* bz = BZ2_bzReadOpen(&error, file, 0, 0, nullptr, 0);
    std::string text;
    char chunk[65536];
    // The read that reaches the end reports BZ_STREAM_END and can still bring bytes, so they are
    // appended before the status is looked at again. If opening failed the loop does not run and
    // the text stays empty.
    while (error == BZ_OK) {
        const int n = BZ2_bzRead(&error, bz, chunk, sizeof(chunk));
        if (n > 0) {
            text.append(chunk, static_cast<size_t>(n));
        }
    }
    BZ2_bzReadClose(&error, bz);
    // BZ2_bzReadClose leaves the FILE open, so it is closed separately, and only after the reader
    // is done with it.
    std::fclose(file);
    return text;
}

} // namespace

TEST(PlatformServices, ExecutablePathAndDirectory) {
    const std::string path = TulmStudio_GetExecutablePath();
    ASSERT_FALSE(path.empty());
    // The name of the test program itself: it has to change here if the build target is renamed.
    EXPECT_EQ(fs::path(path).filename(), "studio_filesTests");
    EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
    const std::string dir = TulmStudio_GetExecutableDirectory();
    ASSERT_FALSE(dir.empty());
    // The folder ends with a slash, so a file name can be added directly, as the next line does.
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(dir + "studio_filesTests", path);
}

TEST(PlatformServices, XdgFoldersAreCreatedAndPrivate) {
    ScratchFolder home;
    // Points the home folder at a scratch one, so the calls below do not create folders in the
    // real one. With both XDG variables unset the defaults under HOME apply.
    ScopedEnv h("HOME", home.path().c_str());
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv data("XDG_DATA_HOME", nullptr);

    // Despite its name this call answers with the settings folder under the configuration root,
    // and GetCacheDirectory below with the one for application data.
    const std::string settings = TulmStudio_GetTemporaryDirectory();
    EXPECT_EQ(settings, (home / ".config/velmora/").string());
    // Mode 0700 is for the owner alone. No test code made the folder, so the call creates it as
    // well as naming it.
    EXPECT_EQ(modeOf(settings), 0700u);
    const std::string appData = TulmStudio_GetCacheDirectory();
    EXPECT_EQ(appData, (home / ".local/share/velmora/").string());
    EXPECT_EQ(modeOf(appData), 0700u);
    const std::string documents = TulmStudio_GetDocumentDirectory();
    EXPECT_EQ(documents, (home / "Documents/").string());
    EXPECT_TRUE(fs::is_directory(documents));

    // An explicit XDG folder wins; a relative one is invalid and ignored. A loosened folder is tightened again.
    ScratchFolder other;
    ScopedEnv explicitConfig("XDG_CONFIG_HOME", other.path().c_str());
    ScopedEnv relativeData("XDG_DATA_HOME", "relative/data");
    fs::create_directories(other / "velmora");
    // Lets group and others read, as if something else had created the folder. The call on the
    // next line has to take those bits away before the mode is checked.
    fs::permissions(other / "velmora", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(std::string(TulmStudio_GetTemporaryDirectory()), (other / "velmora/").string());
    EXPECT_EQ(modeOf(other / "velmora"), 0700u);
    // The relative value is passed over, so the answer is the same folder under HOME as before.
    EXPECT_EQ(std::string(TulmStudio_GetCacheDirectory()), appData);
}

TEST(PlatformServices, SettingsFolderRefusesAPlantedLink) {
    ScratchFolder config;
    ScratchFolder elsewhere;
    ScopedEnv c("XDG_CONFIG_HOME", config.path().c_str());
    // The link leads to a real folder that could be written to, so a check that follows links
    // would accept it. The empty answer shows that the link itself is noticed.
    fs::create_directory_symlink(elsewhere.path(), config / "velmora");
    EXPECT_STREQ(TulmStudio_GetTemporaryDirectory(), "");
}

TEST(PlatformServices, DocumentsFromUserDirsKeepsSpaces) {
    ScratchFolder home;
    ScopedEnv h("HOME", home.path().c_str());
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    fs::create_directories(home / ".config");
    // The line wanted comes after a comment and another key, and its value holds a space and
    // "$HOME", which has to be replaced by the home folder.
    std::ofstream(home / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                      "XDG_DOCUMENTS_DIR=\"$HOME/My Documents\"\n";
    EXPECT_EQ(std::string(TulmStudio_GetDocumentDirectory()), (home / "My Documents/").string());
    // The test made only ".config", so it was the call that created this folder.
    EXPECT_TRUE(fs::is_directory(home / "My Documents"));
}

TEST(PlatformServices, PrivateFileIsWrittenAsideAndReplacesLinks) {
    ScratchFolder dir;
    const fs::path file = dir / "preferences.json";
    ASSERT_TRUE(TulmStudio_WritePrivateFile(file.string(), "first"));
    EXPECT_EQ(readFile(file), "first");
    // Readable and writable by the owner only.
    EXPECT_EQ(modeOf(file), 0600u);

    // A link planted where the file goes is replaced; its target stays untouched.
    const fs::path target = dir / "target";
    std::ofstream(target) << "target";
    fs::remove(file);
    // Writing straight through this link would change the target. The content has to go to a
    // separate file that then takes over the name, which replaces the link itself.
    fs::create_symlink(target, file);
    ASSERT_TRUE(TulmStudio_WritePrivateFile(file.string(), "second"));
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(readFile(file), "second");
    EXPECT_EQ(readFile(target), "target");

    // A write that cannot happen says so and leaves nothing behind.
    EXPECT_FALSE(TulmStudio_WritePrivateFile((dir / "missing/prefs.json").string(), "x"));
    // Just "preferences.json" and "target": neither the two successful writes nor the failed one
    // left a temporary file here.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(PlatformServices, PrecomposeMatchesUnicodeNormalizationTest) {
    const std::string text = normalizationTestText();
    if (text.empty()) {
        GTEST_SKIP() << "NormalizationTest.txt not found: install unicode-data";
    }
    std::istringstream lines(text);
    std::string line;
    size_t checked = 0;
    while (std::getline(lines, line)) {
        // Passes over comments and the "@Part" headings between the groups of cases.
        if (line.empty() || line[0] == '#' || line[0] == '@') {
            continue;
        }
        std::string c[5];
        std::istringstream fields(line);
        // The first five fields are the source and its NFC, NFD, NFKC and NFKD forms; the rest of
        // the line is a remark and is not read.
        for (auto& field : c) {
            std::getline(fields, field, ';');
        }
        // Counted from 0, so c[1] is the file's c2 and c[3] its c4.
        const std::string nfc = utf8Of(c[1]);
        const std::string nfcOfNfkd = utf8Of(c[3]);
        // NFC(c1) = NFC(c2) = NFC(c3) = c2 and NFC(c4) = NFC(c5) = c4.
        for (int i : {0, 1, 2}) {
            ASSERT_EQ(TulmStudio_PrecomposeUTF8(utf8Of(c[i]).c_str()), nfc) << line;
        }
        for (int i : {3, 4}) {
            ASSERT_EQ(TulmStudio_PrecomposeUTF8(utf8Of(c[i]).c_str()), nfcOfNfkd) << line;
        }
        ++checked;
    }
    // Without this, a file that was cut short or not understood would pass with hardly a
    // comparison made.
    EXPECT_GT(checked, 10000u);
}

TEST(PlatformServices, PrecomposeEdgeCases) {
    // A null pointer gives an empty string.
    EXPECT_EQ(TulmStudio_PrecomposeUTF8(nullptr), "");
    EXPECT_EQ(TulmStudio_PrecomposeUTF8("plain/ascii name.txt"), "plain/ascii name.txt");
    EXPECT_EQ(TulmStudio_PrecomposeUTF8("Cafe\xCC\x81.glb"), "Caf\xC3\xA9.glb");
    // Bytes that are not UTF-8 (a Latin-1 file name) come back as they were.
    EXPECT_EQ(TulmStudio_PrecomposeUTF8("caf\xE9"), "caf\xE9");
}

TEST(PlatformServices, LocaleFromTheEnvironment) {
    // LC_ALL goes before LC_MESSAGES and that before LANG, and an empty value counts as unset.
    // What follows the "." or "@" is cut off. "C" and "POSIX" name no language and give an empty
    // string, and "POSIX" in LC_ALL still wins over the "en_US" in LANG.
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", "en_US"},
        {nullptr, nullptr, "ko_KR.UTF-8@x", "ko_KR"},
        {nullptr, "ja_JP.eucJP", "en_US.UTF-8", "ja_JP"},
        {"de_DE@euro", "ja_JP", "en_US", "de_DE"},
        {"", "", "fr_FR", "fr_FR"},
        {nullptr, nullptr, "C", ""},
        {"POSIX", nullptr, "en_US", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        // A null value removes the variable, so the settings of the machine running the test do
        // not get in.
        ScopedEnv all("LC_ALL", c.all);
        ScopedEnv messages("LC_MESSAGES", c.messages);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(TulmStudio_GetAppleLocale(), c.expected) << (c.lang ? c.lang : "(none)");
    }
}

TEST(PlatformServices, OpenPathPassesOneArgumentWithoutAShell) {
    ScratchFolder bin;
    const fs::path record = bin / "argv.txt";
    const fs::path opener = bin / "xdg-open";
    // A stand-in opener that records its arguments, one a line, and ends with status 7.
    std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string()
                          << "'\nexit 7\n";
    // The script has to be executable, or it could not be started as the opener.
    fs::permissions(opener, fs::perms::owner_all);
    // The only folder on the path, so the desktop's real opener cannot start. The script manages
    // with this because it names /bin/sh in full and uses only what the shell has built in.
    ScopedEnv path("PATH", bin.path().c_str());

    // Holds spaces, a semicolon and both forms of command substitution, each of which a shell
    // would act on.
    const std::string tricky = (bin / "my file; touch pwned $(touch pwned2) `touch pwned3`.txt").string();
    // The script's own exit status comes back, so the call waits for the opener to end. By then
    // the record is complete and can be read.
    EXPECT_EQ(TulmStudio_OpenPath(tricky.c_str()), 7);
    // One line in the record means one argument, with every character as it was given.
    EXPECT_EQ(readFile(record), tricky + "\n");
    EXPECT_FALSE(fs::exists(bin / "pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
    EXPECT_FALSE(fs::exists("pwned3"));

    EXPECT_EQ(TulmStudio_OpenPath("https://example.org/help?a=1&b=2"), 7);
    EXPECT_EQ(readFile(record), "https://example.org/help?a=1&b=2\n");

    // The record has to go first, so that its absence after the loop shows the opener was never
    // started.
    fs::remove(record);
    // Refused before anything runs: an empty string, texts the opener could take for options, and
    // URLs of schemes that are not accepted.
    for (const char* refused : {"", "--help", "-a", "javascript:alert(1)", "smb://host/share"}) {
        EXPECT_EQ(TulmStudio_OpenPath(refused), -1) << refused;
    }
    EXPECT_EQ(TulmStudio_OpenPath(nullptr), -1);
    EXPECT_FALSE(fs::exists(record));

    // The path now leads to an empty folder, so there is no opener to find. "/tmp" would be
    // accepted, so the -1 here stands for the failed start.
    ScratchFolder empty;
    ScopedEnv noOpener("PATH", empty.path().c_str());
    EXPECT_EQ(TulmStudio_OpenPath("/tmp"), -1);
}
