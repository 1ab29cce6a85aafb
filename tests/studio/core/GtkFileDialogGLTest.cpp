// A real GTK file chooser under the X display, answered from a GTK timer (on GTK's thread) the way a user would
// answer it.
#include "studio/core/GtkFileDialog.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <functional>

using NFD::FileBrowser;

namespace {

GtkFileChooser* openChooser() {
    GtkFileChooser* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            found = GTK_FILE_CHOOSER(item->data);
        }
    }
    g_list_free(windows);
    return found;
}

// The chooser's list of files: the one tree view inside it.
GtkTreeView* fileList(GtkWidget* widget) {
    if (GTK_IS_TREE_VIEW(widget)) {
        return GTK_TREE_VIEW(widget);
    }
    GtkTreeView* found = nullptr;
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* item = children; item && !found; item = item->next) {
            found = fileList(GTK_WIDGET(item->data));
        }
        g_list_free(children);
    }
    return found;
}

// Every 20 ms, once the chooser is on screen, `answer` gets it and returns the response to give, or 0 to wait. The
// response is given once: the chooser may check it in the background (a save panel looks for an existing file)
// before it closes. After three seconds the chooser is cancelled, so that a failing test ends quickly.
struct Answerer {
    std::function<int(GtkFileChooser*)> answer;
    int ticks = 0;
    bool answered = false;
    static gboolean tick(gpointer data) {
        auto* self = static_cast<Answerer*>(data);
        GtkFileChooser* chooser = openChooser();
        if (!chooser) {
            return G_SOURCE_CONTINUE;
        }
        if (++self->ticks > 150) {
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        } else if (!self->answered) {
            const int response = self->answer(chooser);
            if (response != 0) {
                self->answered = true;
                gtk_dialog_response(GTK_DIALOG(chooser), response);
            }
        }
        return G_SOURCE_CONTINUE;
    }
};

class GtkFileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no X display";
        }
        // The chooser keeps its settings through GSettings: in memory here, with no session bus to reach dconf.
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
    }
    FileBrowser::Result show(uint32_t kind, FileBrowser::Options options, std::function<int(GtkFileChooser*)> answer,
                             std::vector<std::string>& paths) {
        Answerer answerer{std::move(answer)};
        // The timer runs on GTK's thread, as every GTK call must.
        const guint timer = g_timeout_add(20, &Answerer::tick, &answerer);
        const FileBrowser::Result result = dialog.show(kind, options, paths);
        NFD::GtkFileDialog::onGtkThread([timer] { g_source_remove(timer); });
        EXPECT_LE(answerer.ticks, 150) << "the chooser did not take the answer";
        return result;
    }

    NFD::GtkFileDialog dialog;
    ScratchFolder dir;
};

using GtkFileDialog = GtkFileDialogTest;

} // namespace

TEST_F(GtkFileDialog, SavePanelGivesTheTypedName) {
    std::vector<std::string> paths;
    std::string title;
    const auto result = show(
        FileBrowser::SAVE, {"Save Project", "json", dir.path().string(), 0},
        [&](GtkFileChooser* chooser) {
            if (title.empty()) {
                title = gtk_window_get_title(GTK_WINDOW(chooser));
                gtk_file_chooser_set_current_name(chooser, "project one.json");
                return 0;
            }
            return static_cast<int>(GTK_RESPONSE_ACCEPT);
        },
        paths);
    EXPECT_EQ(result, FileBrowser::ACCEPTED);
    EXPECT_EQ(title, "Save Project");
    EXPECT_EQ(paths, std::vector<std::string>{(dir / "project one.json").string()});
}

TEST_F(GtkFileDialog, OpenSeveralFilesAndCancel) {
    std::ofstream(dir / "a.png") << "a";
    std::ofstream(dir / "b.PNG") << "b";
    std::vector<std::string> paths;
    const auto result = show(
        FileBrowser::OPEN_MULTIPLE, {"Import Assets", "png", dir.path().string(), 0},
        [&](GtkFileChooser* chooser) {
            // The folder loads in the background; once it has, select every row as a Ctrl+A would.
            if (GtkTreeView* list = fileList(GTK_WIDGET(chooser))) {
                gtk_tree_selection_select_all(gtk_tree_view_get_selection(list));
            }
            GSList* files = gtk_file_chooser_get_filenames(chooser);
            const guint count = g_slist_length(files);
            g_slist_free_full(files, g_free);
            return count == 2 ? static_cast<int>(GTK_RESPONSE_ACCEPT) : 0;
        },
        paths);
    EXPECT_EQ(result, FileBrowser::ACCEPTED);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{(dir / "a.png").string(), (dir / "b.PNG").string()}));

    paths.clear();
    EXPECT_EQ(show(
                  FileBrowser::PICK_FOLDER, {"Export", "", dir.path().string(), 0},
                  [](GtkFileChooser*) { return static_cast<int>(GTK_RESPONSE_CANCEL); }, paths),
              FileBrowser::CANCELLED);
    EXPECT_TRUE(paths.empty());
}

TEST_F(GtkFileDialog, AnOpenPanelWaitsForItsAnswerWithoutHoldingTheCaller) {
    // How the panel is answered, and what the caller then gets.
    const struct {
        const char* name;
        std::function<void(GtkFileChooser*)> answer;
        FileBrowser::Result result;
    } cases[] = {
        {"Save", [](GtkFileChooser* chooser) { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT); },
         FileBrowser::ACCEPTED},
        {"Cancel", [](GtkFileChooser* chooser) { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL); },
         FileBrowser::CANCELLED},
        // The window manager's close.
        {"Close", [](GtkFileChooser* chooser) { gtk_window_close(GTK_WINDOW(chooser)); }, FileBrowser::CANCELLED},
        {"Destroyed", [](GtkFileChooser* chooser) { gtk_widget_destroy(GTK_WIDGET(chooser)); },
         FileBrowser::CANCELLED},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(dialog.open(FileBrowser::SAVE, {"Save Later", "json", dir.path().string(), 0})) << c.name;
        std::vector<std::string> paths;
        FileBrowser::Result result = FileBrowser::ERROR;
        // Each call returns at once while nobody answers; the panel comes on screen meanwhile.
        GtkFileChooser* chooser = nullptr;
        for (int i = 0; i < 300 && !chooser; ++i) {
            const gint64 start = g_get_monotonic_time();
            EXPECT_FALSE(dialog.answer(result, paths)) << c.name;
            EXPECT_LT(g_get_monotonic_time() - start, 100000) << c.name << ": the call waited";
            NFD::GtkFileDialog::onGtkThread([&] { chooser = openChooser(); });
            g_usleep(10000);
        }
        ASSERT_NE(chooser, nullptr) << c.name << ": the panel did not show";
        NFD::GtkFileDialog::onGtkThread([&] { gtk_file_chooser_set_current_name(chooser, "later.json"); });
        // The name settles in the panel over a few of GTK's turns before Save takes it.
        for (int i = 0; i < 50; ++i) {
            EXPECT_FALSE(dialog.answer(result, paths)) << c.name;
            g_usleep(10000);
        }
        NFD::GtkFileDialog::onGtkThread([&] { c.answer(chooser); });
        bool answered = false;
        for (int i = 0; i < 300 && !answered; ++i) {
            answered = dialog.answer(result, paths);
            g_usleep(10000);
        }
        ASSERT_TRUE(answered) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(paths, c.result == FileBrowser::ACCEPTED ? std::vector<std::string>{(dir / "later.json").string()}
                                                          : std::vector<std::string>{})
            << c.name;
        GtkFileChooser* left = nullptr;
        NFD::GtkFileDialog::onGtkThread([&] { left = openChooser(); });
        EXPECT_EQ(left, nullptr) << c.name << ": the panel stays on screen";
    }
}
