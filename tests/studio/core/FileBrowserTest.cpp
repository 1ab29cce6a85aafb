// The file-dialog request slot, answered by a scripted back end, and the GTK filter translation.
#include "ScriptedFileBrowser.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/GtkFileDialog.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// What a callback saw: the result and copies of the paths (null kept as nullopt).
struct Seen {
    int calls = 0;
    // Starts as ERROR, so an expected ERROR proves something only together with calls or the value
    // run() returned.
    NFD::FileBrowser::Result result = NFD::FileBrowser::ERROR;
    std::vector<std::optional<std::string>> paths;
};

// Copies each path into a string because the pointers belong to the caller. Null is kept apart,
// since a std::string cannot be built from it. The recorder refers to seen, which has to outlive
// the request.
NFD::FileBrowser::Callback recorder(Seen& seen) {
    return [&seen](NFD::FileBrowser::Result result, const std::vector<const char*>& paths) {
        ++seen.calls;
        seen.result = result;
        seen.paths.clear();
        for (const char* p : paths) {
            seen.paths.push_back(p ? std::optional<std::string>(p) : std::nullopt);
        }
    };
}

class FileBrowserTest : public ::testing::Test {
protected:
    void script(ScriptedBackend::Answer answer) {
        browser.setBackend(std::make_unique<ScriptedBackend>(std::move(answer), &kinds, &options));
    }
    // The browser is one shared instance, while the scripted back end points at this fixture's
    // kinds and options. Removing it here keeps those pointers from outliving the test.
    void TearDown() override { browser.setBackend(nullptr); }

    NFD::FileBrowser& browser = NFD::FileBrowser::instance();
    std::vector<uint32_t> kinds;
    NFD::FileBrowser::Options options;
};

using FileBrowser = FileBrowserTest;

} // namespace

// Kinds that pick one path hand over exactly one entry, null when there is no path, whereas a
// cancelled multiple choice hands over an empty list. The two spellings differ in bytes only: e
// followed by the combining accent U+0301 comes back as the single character U+00E9.
TEST_F(FileBrowser, AnswersByKind) {
    const std::string nfd = "/home/u/Cafe\xCC\x81.glb";
    const std::string nfc = "/home/u/Caf\xC3\xA9.glb";
    struct Case {
        NFD::FileBrowser::Kind kind;
        ScriptedBackend::Answer answer;
        NFD::FileBrowser::Result result;
        std::vector<std::optional<std::string>> paths;
    } cases[] = {
        {NFD::FileBrowser::SAVE, {NFD::FileBrowser::CANCELLED, {}}, NFD::FileBrowser::CANCELLED, {std::nullopt}},
        {NFD::FileBrowser::SAVE, {NFD::FileBrowser::ACCEPTED, {nfd}}, NFD::FileBrowser::ACCEPTED, {nfc}},
        {NFD::FileBrowser::OPEN,
         {NFD::FileBrowser::ACCEPTED, {"/a/b.json"}},
         NFD::FileBrowser::ACCEPTED,
         {"/a/b.json"}},
        {NFD::FileBrowser::OPEN, {NFD::FileBrowser::ERROR, {}}, NFD::FileBrowser::ERROR, {std::nullopt}},
        {NFD::FileBrowser::PICK_FOLDER, {NFD::FileBrowser::ACCEPTED, {"/a"}}, NFD::FileBrowser::ACCEPTED, {"/a"}},
        {NFD::FileBrowser::OPEN_MULTIPLE, {NFD::FileBrowser::CANCELLED, {}}, NFD::FileBrowser::CANCELLED, {}},
        {NFD::FileBrowser::OPEN_MULTIPLE,
         {NFD::FileBrowser::ACCEPTED, {"/x/1.png", nfd, "/x/3.png"}},
         NFD::FileBrowser::ACCEPTED,
         {"/x/1.png", nfc, "/x/3.png"}},
    };
    for (const auto& c : cases) {
        script(c.answer);
        Seen seen;
        browser.request(c.kind, {"Import Assets", "png,jpg;glb", "/home/u", 0}, recorder(seen));
        EXPECT_EQ(browser.run(), 1);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.result, c.result) << c.kind;
        EXPECT_EQ(seen.paths, c.paths) << c.kind;
        EXPECT_EQ(kinds.back(), c.kind);
        EXPECT_EQ(options.message, "Import Assets");
        EXPECT_EQ(options.filterList, "png,jpg;glb");
        EXPECT_EQ(options.defaultPath, "/home/u");
        EXPECT_EQ(browser.kind, NFD::FileBrowser::NONE);
        EXPECT_EQ(browser.run(), 0) << "the request is consumed";
    }
}

TEST_F(FileBrowser, PendingRequestRules) {
    script({NFD::FileBrowser::ACCEPTED, {"/chosen"}});
    EXPECT_EQ(browser.run(), 0);
    // Without a callback the back end is not even asked, so no dialog would appear; kinds staying
    // empty shows that.
    browser.request(NFD::FileBrowser::OPEN, {}, nullptr);
    EXPECT_EQ(browser.run(), 0) << "no callback, nothing to run";
    EXPECT_TRUE(kinds.empty());

    // A newer request replaces the pending one.
    Seen first, second;
    browser.request(NFD::FileBrowser::SAVE, {"Save Project", "", "", 0}, recorder(first));
    browser.request(NFD::FileBrowser::PICK_FOLDER, {"Export", "", "", 0}, recorder(second));
    EXPECT_EQ(browser.run(), 1);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(options.message, "Export");

    // A request made from inside a callback waits for the next run instead of being dropped.
    Seen chained;
    // This works only if run() clears the pending request before it calls the callback; clearing
    // it afterwards would wipe out the nested one.
    browser.request(NFD::FileBrowser::OPEN, {}, [&](NFD::FileBrowser::Result, const std::vector<const char*>&) {
        browser.request(NFD::FileBrowser::SAVE, {}, recorder(chained));
    });
    EXPECT_EQ(browser.run(), 1);
    EXPECT_EQ(browser.kind, NFD::FileBrowser::SAVE);
    EXPECT_EQ(browser.run(), 1);
    EXPECT_EQ(chained.calls, 1);
}

namespace {

// A panel that stays on screen until the test answers it.
class LaterBackend : public NFD::FileBrowser::Backend {
public:
    // The blocking way to ask. Reaching it fails the test, because this back end can open a panel
    // and be polled for the answer.
    NFD::FileBrowser::Result show(uint32_t, const NFD::FileBrowser::Options&, std::vector<std::string>&) override {
        ADD_FAILURE() << "a panel on screen is not waited for";
        return NFD::FileBrowser::ERROR;
    }
    // Records every attempt, including refused ones; returning false says the panel cannot be
    // shown.
    bool open(uint32_t kind, const NFD::FileBrowser::Options& options) override {
        opened.push_back({kind, options.message});
        return openable;
    }
    // Polled while the panel is up; false means no answer yet. ready is reset so that one answer
    // closes one panel, and the path carries the title of the panel opened last, so a test can
    // tell whose answer it got. It needs an earlier open().
    bool answer(NFD::FileBrowser::Result& result, std::vector<std::string>& paths) override {
        ++asked;
        if (!ready) {
            return false;
        }
        ready = false;
        result = NFD::FileBrowser::ACCEPTED;
        paths = {"/later/" + opened.back().second};
        return true;
    }

    std::vector<std::pair<uint32_t, std::string>> opened;
    bool openable = true;
    bool ready = false;
    int asked = 0;
};

} // namespace

TEST_F(FileBrowser, APanelOnScreenAnswersAtALaterRun) {
    auto owned = std::make_unique<LaterBackend>();
    // Taken before the move so the test can still steer the back end, which the browser owns from
    // the next line on.
    LaterBackend& panel = *owned;
    browser.setBackend(std::move(owned));
    Seen first, second;
    browser.request(NFD::FileBrowser::SAVE, {"First", "", "", 0}, recorder(first));
    EXPECT_FALSE(browser.isShowing());
    // Runs while it waits hand nothing over.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(browser.run(), 0);
        EXPECT_TRUE(browser.isShowing());
    }
    // Three polls in three runs: the first run opens the panel and asks it in the same call.
    EXPECT_EQ(panel.asked, 3);
    EXPECT_EQ(first.calls, 0);
    // A request made meanwhile waits for the panel to go.
    browser.request(NFD::FileBrowser::OPEN, {"Second", "", "", 0}, recorder(second));
    EXPECT_EQ(browser.run(), 0);
    EXPECT_EQ(panel.opened.size(), 1u);

    panel.ready = true;
    // The answering run only delivers. The second request gets its panel at the next run, so its
    // callback stays at zero calls here.
    EXPECT_EQ(browser.run(), 1);
    EXPECT_FALSE(browser.isShowing());
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.paths, (std::vector<std::optional<std::string>>{"/later/First"}));
    EXPECT_EQ(second.calls, 0);

    // Then the waiting one shows; one that cannot show answers at once with an error.
    EXPECT_EQ(browser.run(), 0);
    EXPECT_EQ(panel.opened.back(), std::make_pair(uint32_t(NFD::FileBrowser::OPEN), std::string("Second")));
    panel.ready = true;
    EXPECT_EQ(browser.run(), 1);
    EXPECT_EQ(second.paths, (std::vector<std::optional<std::string>>{"/later/Second"}));
    panel.openable = false;
    Seen refused;
    browser.request(NFD::FileBrowser::PICK_FOLDER, {"Third", "", "", 0}, recorder(refused));
    // A refused panel counts as an answer, so its callback runs within the same run().
    EXPECT_EQ(browser.run(), 1);
    EXPECT_EQ(refused.result, NFD::FileBrowser::ERROR);
    EXPECT_FALSE(browser.isShowing());
}

// Semicolons separate filters and commas the extensions within one. The empty parts from ;; and
// the trailing comma are dropped, leaving three filters. Each letter becomes a bracket pair of
// both cases, a digit stays as it is, and a star is bracketed so that it matches itself instead of
// acting as a wildcard. The name keeps the text as typed, while the patterns lose the blank before
// JPG.
TEST(GtkFileDialog, FilterListBecomesCaseInsensitivePatterns) {
    const auto filters = NFD::GtkFileDialog::filters("png, JPG;glb;;gl*tf,");
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].name, "png, JPG");
    EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.[pP][nN][gG]", "*.[jJ][pP][gG]"}));
    EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.[gG][lL][bB]"}));
    EXPECT_EQ(filters[2].patterns, (std::vector<std::string>{"*.[gG][lL][*][tT][fF]"}));
    EXPECT_TRUE(NFD::GtkFileDialog::filters("").empty());
    // A name with a dot is a whole file name.
    EXPECT_EQ(NFD::GtkFileDialog::filters("h5,a.js")[0].patterns,
              (std::vector<std::string>{"*.[hH]5", "[aA].[jJ][sS]"}));
}
