/*
 * Checks how the studio's settings file is created, read, validated and written back, mostly
 * through a GlobalContext working in a scratch folder. The table tests write a JSON text under the
 * settings name, load it and run the case's check on the resulting record; the range table hands
 * its texts to fromText instead. Problems are observed from outside: the returned bool, the text a
 * CapturedLog picked up, and the bytes left on disk. The log is therefore constructed before the
 * call whose messages it checks.
 */
#include "studio/core/Preference.h"
#include "TestPaths.h"

#include "studio/core/GlobalContext.h"

#include "CapturedLog.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

using Tulm::Studio::GlobalContext;
using Tulm::Studio::Preference;

namespace {

constexpr const char* kName = "velmora-1.6.4.preference";

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and a load on
// the next line sees the whole text.
void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string folderText(const ScratchFolder& folder) {
    return folder.path().string() + "/";
}

} // namespace

TEST(Preference, FirstRunWritesTheDefaultsAndARoundTripKeepsTheText) {
    ScratchFolder folder;
    GlobalContext global;
    ASSERT_TRUE(global.LoadPreference(kName, folderText(folder)));
    ASSERT_NE(global.preference, nullptr);
    const std::string written = readText(folder / kName);
    // Written by Python's json module from the same values widened from 32 bits: the independent form.
    EXPECT_EQ(written, readText(std::string(VELMORA_TEST_DATA) + "/studio/default.preference"));
    struct stat st {};
    ASSERT_EQ(::stat((folder / kName).c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode and leaves the permissions: 0600 is read and
    // write for the owner and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second context shares nothing with the first, so its values have to come from the file.
    // Saving them must reproduce the same bytes, which would catch a float that changes its digits
    // on the way through.
    GlobalContext again;
    ASSERT_TRUE(again.LoadPreference(kName, folderText(folder)));
    ASSERT_TRUE(again.SavePreference());
    EXPECT_EQ(readText(folder / kName), written);
}

TEST(Preference, ReadsTheFileAsItStands) {
    struct Case {
        const char* name;
        const char* text;
        std::function<void(const Preference&)> check;
    };
    const Case cases[] = {
        {"missing font size", R"({"plan.label.mode": 2})",
         [](const Preference& p) {
             EXPECT_EQ(p.planLabelFontSize, 10.0f);
             EXPECT_EQ(p.planLabelMode, 2);
         }},
        {"font sizes at the range's ends", R"({"plan.label.font.size": 16, "antialiasing.msaa.samples": 4})",
         [](const Preference& p) {
             EXPECT_EQ(p.planLabelFontSize, 16.0f);
             EXPECT_EQ(p.msaaSamples, 4);
         }},
        {"msaa 2.9 truncates", R"({"antialiasing.msaa.samples": 2.9})",
         [](const Preference& p) { EXPECT_EQ(p.msaaSamples, 2); }},
        {"two screens", R"({"screens": [{"skybox.color": [1, 0, 0, 1]}, {"grid.visible": false}]})",
         [](const Preference& p) {
             // Two entries in the file still give four screens. The missing ones are filled from
             // the defaults of their own index, as the checks on 2 and 3 show, whereas an entry
             // that was read takes its unset fields from screen 0.
             ASSERT_EQ(p.screens.size(), 4u);
             EXPECT_EQ(p.screens[0].skyboxColor[0], 1.0f);
             EXPECT_TRUE(p.screens[0].gridVisible);
             // Read entries start from the first view's defaults.
             EXPECT_EQ(p.screens[1].skyboxColor[0], 0.125f);
             EXPECT_FALSE(p.screens[1].gridVisible);
             EXPECT_EQ(p.screens[2].skyboxColor, Tulm::Studio::ScreenPreference::defaults(2).skyboxColor);
             EXPECT_EQ(p.screens[3].gridLineColor, Tulm::Studio::ScreenPreference::defaults(3).gridLineColor);
             for (const auto& s : p.screens) {
                 EXPECT_TRUE(s.changed);
             }
         }},
        {"six screens are kept", R"({"screens": [{}, {}, {}, {}, {}, {}]})",
         [](const Preference& p) { EXPECT_EQ(p.screens.size(), 6u); }},
        {"eight recent projects are kept, an old stored credential is left behind",
         R"({"recent.projects": ["1", "2", "3", "4", "5", "6", "7", "8"], "c": "token", "locale.type": 3})",
         [](const Preference& p) {
             // Loading does not shorten the list; the limit of five is applied by
             // addRecentProject.
             EXPECT_EQ(p.recentProjects.size(), 8u);
             EXPECT_EQ(p.toText().find("token"), std::string::npos) << "the credential lives in a file of its own";
             EXPECT_EQ(p.localeType, 3);
         }},
        {"unknown keys are ignored", R"({"something": [1], "layer.visible.route": false})",
         [](const Preference& p) {
             EXPECT_FALSE(p.isLayerVisible(5));
             EXPECT_TRUE(p.isLayerVisible(1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        writeText(folder / kName, c.text);
        GlobalContext global;
        ASSERT_TRUE(global.LoadPreference(kName, folderText(folder)));
        EXPECT_TRUE(global.preference->changed);
        c.check(*global.preference);
    }
}

// Damage is handled at two levels. A text that is not a JSON object gives a record of defaults and
// is kept in a .bad file; a wrong value inside a valid object costs only its own key, and its
// neighbours are still read.
TEST(Preference, BadFilesGiveTheDefaultsAWarningAndAreKeptAside) {
    struct Case {
        const char* name;
        const char* text;
        bool keptAside;
        std::function<void(const Preference&)> check;
    };
    const Case cases[] = {
        {"invalid JSON", R"({"plan.label.font.size": 12,)", true,
         [](const Preference& p) { EXPECT_EQ(p.planLabelFontSize, 10.0f); }},
        {"not an object", "[1, 2, 3]", true, [](const Preference& p) { EXPECT_EQ(p.screens.size(), 4u); }},
        {"three-number colour", R"({"screens": [{"skybox.color": [1, 1, 1], "grid.visible": false}]})", false,
         [](const Preference& p) {
             // A colour with three numbers is refused whole instead of being padded, so red is the
             // default 0.125 and not the 1 in the text.
             EXPECT_EQ(p.screens[0].skyboxColor[0], 0.125f);
             EXPECT_FALSE(p.screens[0].gridVisible);
         }},
        {"number for a boolean", R"({"layer.visible.shape": 1, "plan.label.font.size": 12})", false,
         [](const Preference& p) {
             // The default is also true, so this value alone cannot tell a refused 1 from a
             // converted one; the warning expected in the loop below does.
             EXPECT_TRUE(p.isLayerVisible(3));
             EXPECT_EQ(p.planLabelFontSize, 12.0f);
         }},
        {"string for a number", R"({"antialiasing.msaa.samples": "4", "c": 5})", false,
         [](const Preference& p) {
             EXPECT_EQ(p.msaaSamples, 1);
         }},
        {"screens not an array", R"({"screens": 3, "recent.projects": [1, "a"]})", false,
         [](const Preference& p) {
             EXPECT_EQ(p.screens.size(), 4u);
             EXPECT_EQ(p.recentProjects, std::vector<std::string>{"a"});
         }},
        // Numbers no float holds would be stored as infinity and saved as null.
        {"font size past a float", R"({"plan.label.font.size": 1e300, "plan.label.mode": 2})", false,
         [](const Preference& p) {
             EXPECT_EQ(p.planLabelFontSize, 10.0f);
             EXPECT_EQ(p.planLabelMode, 2);
         }},
        {"alphas past a float", R"({"plan.shape.fill.alpha": -3.5e38, "plan.stage.off.alpha": 1.7976931348623157e308})",
         false,
         [](const Preference& p) {
             EXPECT_EQ(p.planShapeFillAlpha, 0.1f);
             EXPECT_EQ(p.planStageOffAlpha, 0.5f);
         }},
        {"colour element past a float", R"({"screens": [{"skybox.color": [1, 1e39, 1, 1], "grid.visible": false}]})",
         false,
         [](const Preference& p) {
             EXPECT_EQ(p.screens[0].skyboxColor, Tulm::Studio::ScreenPreference::defaults(0).skyboxColor);
             EXPECT_FALSE(p.screens[0].gridVisible);
         }},
        {"counts past an integer", R"({"antialiasing.msaa.samples": 1e300, "locale.type": -2147483649})", false,
         [](const Preference& p) {
             // Converting a double such as 1e300 to int is undefined in C++, so its range has to
             // be tested before any cast; -2147483649 is one below the smallest 32-bit integer.
             EXPECT_EQ(p.msaaSamples, 1);
             EXPECT_EQ(p.localeType, -1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        writeText(folder / kName, c.text);
        CapturedLog log;
        GlobalContext global;
        global.LoadPreference(kName, folderText(folder));
        ASSERT_NE(global.preference, nullptr);
        EXPECT_TRUE(log.saw("[WARN] Preference::deserialize()"));
        c.check(*global.preference);
        ASSERT_TRUE(global.SavePreference());
        // Every value read is one the writer can write back.
        EXPECT_EQ(readText(folder / kName).find("null"), std::string::npos) << readText(folder / kName);
        if (c.keptAside) {
            EXPECT_EQ(readText(folder / (std::string(kName) + ".bad")), c.text);
        }
    }
}

// A value outside the range its menu offers (the label sizes 4 to 16, one to four samples, the system's locale or
// one of ten, opacities 0 to 1) would reach the menus as one of theirs: each is the default, with a warning, and
// the values beside it are read.
TEST(Preference, ValuesOutsideTheirRangeAreTheDefaultsWithAWarning) {
    struct Case {
        const char* text;
        std::function<void(const Preference&)> check;
    };
    const Preference defaults;
    const auto fontSize = [&](const Preference& p) { EXPECT_EQ(p.planLabelFontSize, defaults.planLabelFontSize); };
    const auto samples = [&](const Preference& p) { EXPECT_EQ(p.msaaSamples, defaults.msaaSamples); };
    const auto locale = [&](const Preference& p) { EXPECT_EQ(p.localeType, defaults.localeType); };
    const Case cases[] = {
        {R"({"plan.label.font.size": 3e9})", fontSize},
        {R"({"plan.label.font.size": -1})", fontSize},
        {R"({"plan.label.font.size": 16.5})", fontSize},
        {R"({"plan.label.font.size": 3.9})", fontSize},
        {R"({"antialiasing.msaa.samples": 3e9})", samples},
        {R"({"antialiasing.msaa.samples": -1})", samples},
        {R"({"antialiasing.msaa.samples": 0})", samples},
        {R"({"antialiasing.msaa.samples": 5})", samples},
        {R"({"locale.type": -2})", locale},
        {R"({"locale.type": 10})", locale},
        {R"({"plan.shape.fill.alpha": -1})",
         [&](const Preference& p) { EXPECT_EQ(p.planShapeFillAlpha, defaults.planShapeFillAlpha); }},
        {R"({"plan.stage.off.alpha": 3e9})",
         [&](const Preference& p) { EXPECT_EQ(p.planStageOffAlpha, defaults.planStageOffAlpha); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CapturedLog log;
        Preference preference;
        // Position 1 is just behind the opening brace: {"locale.type": 10} becomes
        // {"plan.label.mode": 2, "locale.type": 10}, which gives every case a good neighbour to
        // read.
        const std::string text = std::string(c.text).insert(1, R"("plan.label.mode": 2, )");
        ASSERT_TRUE(preference.fromText(text, "range"));
        EXPECT_TRUE(log.saw("[WARN] Preference::deserialize() -> "));
        EXPECT_TRUE(log.saw("is outside"));
        c.check(preference);
        EXPECT_EQ(preference.planLabelMode, 2) << "the value beside it is read";
    }
    // The file that reached the menu with 3e9.
    ScratchFolder folder;
    std::filesystem::copy_file(std::string(VELMORA_TEST_DATA) + "/damaged/label-size-3e9.preference", folder / kName);
    CapturedLog log;
    GlobalContext global;
    global.LoadPreference(kName, folderText(folder));
    ASSERT_NE(global.preference, nullptr);
    EXPECT_EQ(global.preference->planLabelFontSize, defaults.planLabelFontSize);
    EXPECT_TRUE(log.saw("[WARN] Preference::deserialize() -> plan.label.font.size of 3000000000"));
}

TEST(Preference, ALinkInPlaceOfTheFileIsNotFollowed) {
    ScratchFolder folder;
    // 5 lies inside the accepted 4 to 16 and differs from the default 10, so a followed link would
    // show up as 5 below.
    const std::string planted = R"({"c": "someone else's", "plan.label.font.size": 5})";
    writeText(folder / "elsewhere", planted);
    std::filesystem::create_symlink(folder / "elsewhere", folder / kName);
    CapturedLog log;
    GlobalContext global;
    EXPECT_FALSE(global.LoadPreference(kName, folderText(folder)));
    EXPECT_TRUE(log.saw("[WARN] Preference::deserialize()"));
    EXPECT_EQ(global.preference->planLabelFontSize, 10.0f);
    // The save replaces the link with a regular file instead of writing through it, so the target
    // keeps its text.
    ASSERT_TRUE(global.SavePreference());
    EXPECT_EQ(readText(folder / "elsewhere"), planted);
    EXPECT_FALSE(std::filesystem::is_symlink(folder / kName));
}

TEST(Preference, AFailedWriteKeepsTheOldFile) {
    ScratchFolder folder;
    GlobalContext global;
    ASSERT_TRUE(global.LoadPreference(kName, folderText(folder)));
    const std::string before = readText(folder / kName);
    // 200 paths of 100 characters make at least 20000 bytes, well past the 4096 allowed below.
    global.preference->recentProjects.assign(200, std::string(100, 'x'));

    // A file-size limit fails the write even for root, as a full disk would.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
    // limit fails with EFBIG and the code under test can report it.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard one stays, since an unprivileged process could not
    // raise it again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    CapturedLog log;
    // The result is stored and judged later, so that the limit and the signal handler are restored
    // before any expectation can print or leave the test.
    const bool saved = global.SavePreference();
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The handler comes back only after the limit, so no write can meet the default action while
    // the small limit holds.
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
    EXPECT_TRUE(log.saw("[FATAL] Preference::serialize() -> cannot write file to path : "));
    EXPECT_EQ(readText(folder / kName), before);
}

TEST(Preference, MissingFoldersLeaveADefaultRecordAndWriteNothing) {
    GlobalContext global;
    EXPECT_FALSE(global.LoadPreference(kName, "/nonexistent-velmora/"));
    ASSERT_NE(global.preference, nullptr);
    EXPECT_FALSE(global.SavePreference());

    ScratchFolder folder;
    const auto gone = folder / "gone";
    std::filesystem::create_directory(gone);
    // The same context loads again, this time with success. The folder then vanishes between load
    // and save, and the save must fail without creating it anew.
    ASSERT_TRUE(global.LoadPreference(kName, gone.string() + "/"));
    std::filesystem::remove_all(gone);
    EXPECT_FALSE(global.SavePreference());
    EXPECT_FALSE(std::filesystem::exists(gone));
}

TEST(Preference, RecentProjectsPutTheNewestFirstAndKeepFive) {
    Preference p;
    p.addRecentProject("a");
    p.addRecentProject("b");
    p.addRecentProject("a");
    // Adding a known path moves it to the front instead of listing it twice: a, then b a, then a
    // b.
    EXPECT_EQ(p.recentProjects, (std::vector<std::string>{"a", "b"}));
    for (const char* path : {"c", "d", "e", "f"}) {
        p.addRecentProject(path);
    }
    // From a b, the list grows to e d c a b; f would be the sixth entry, so b drops off the end.
    EXPECT_EQ(p.recentProjects, (std::vector<std::string>{"f", "e", "d", "c", "a"}));
    p.recentProjects.assign(8, "x");
    p.recentProjects[7] = "y";
    p.addRecentProject("A");
    // The list is cut to five even when it was longer before: A goes in front, the first four x
    // stay, and y is lost. Duplicates already in the list are not merged.
    EXPECT_EQ(p.recentProjects, (std::vector<std::string>{"A", "x", "x", "x", "x"}));
}

TEST(Preference, LocaleIndex) {
    // The code is also found in the middle of a longer string, as the zh_TW row shows, and an
    // empty string gives 0.
    const std::pair<const char*, int> codes[] = {{"de_DE", 6},          {"ko_KR", 1}, {"ja_JP", 4}, {"en_GB", 0},
                                                 {"xx.zh_TW.UTF-8", 3}, {"", 0},      {"es_ES", 9}};
    for (const auto& [code, index] : codes) {
        EXPECT_EQ(Tulm::Studio::localeIndexFromCode(code), index) << code;
    }
    Preference p;
    {
        ScopedEnv all("LC_ALL", "de_DE.UTF-8");
        // A new record holds -1, which defers to the environment: de_DE.UTF-8 gives 6. An explicit
        // index takes precedence, so 7 is returned below although LC_ALL is unchanged.
        EXPECT_EQ(p.getLocaleType(), 6);
        p.localeType = 7;
        EXPECT_EQ(p.getLocaleType(), 7);
    }
}
