/*
 * Shows GTK file choosers for a program that runs its own loop on another thread. One long-lived
 * thread owns GTK, and everything that touches a widget is queued to it. Opening a dialog
 * withdraws the previous one, creates a shared panel record and queues the chooser; the response
 * is written into that record, where the caller either polls for it or blocks until it arrives.
 * The record's mutex guards the answer, and the first answer stands. Taking the answer releases
 * the record, so each dialog is answered once.
 */
#include "studio/core/GtkFileDialog.h"

#include "Tulm/Core/Logger.h"

#include <SDL2/SDL.h>
#include <gtk/gtk.h>

#include <cctype>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace NFD {

namespace {

// Strips only spaces and tabs; text made of nothing else comes back empty, which the filter parser
// skips.
std::string trim(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", and "a," gives "a" and "". Empty text gives
// one empty part, because the loop also runs when start equals the size.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        // When no separator is left, find returns npos; the minimum turns that into the end of the
        // text, and the next start then ends the loop.
        const size_t end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// "All files" is offered only beside real groups; with no groups the chooser gets no filter and
// hides nothing.
void addFilters(GtkFileChooser* chooser, const std::string& filterList) {
    const auto groups = GtkFileDialog::filters(filterList);
    for (const auto& group : groups) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, group.name.c_str());
        for (const std::string& pattern : group.patterns) {
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        // The chooser takes ownership of the filter, so it is not released here.
        gtk_file_chooser_add_filter(chooser, filter);
    }
    if (!groups.empty()) {
        GtkFileFilter* all = gtk_file_filter_new();
        gtk_file_filter_set_name(all, "All files");
        gtk_file_filter_add_pattern(all, "*");
        gtk_file_chooser_add_filter(chooser, all);
    }
}

// GTK's thread: it starts GTK, then runs GLib's default main loop for as long as the process lives (it is never
// stopped: a panel may still close at the process's end). Work reaches it as idle sources of that loop, which no
// other thread runs.
class GtkThread {
public:
    static GtkThread& instance() {
        // Never deleted, so no destructor runs at process exit while the detached thread may still
        // use the object.
        static GtkThread* thread = new GtkThread();
        return *thread;
    }

    bool running() const { return started; }
    // May be called from any thread. The work moves to the heap and is deleted by the source's
    // destroy callback after its single run. Sources of equal priority run in the order they were
    // added, so a close queued after an open finds the chooser already created.
    void post(std::function<void()> work) {
        auto* queued = new std::function<void()>(std::move(work));
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            queued, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
    // Returns only after the work has run, so the work may capture the caller's locals by
    // reference. Called on GTK's own thread it runs directly, since waiting there would block the
    // loop that has to do the work. Needs running() to be true, or nothing would ever take the
    // work.
    void run(const std::function<void()>& work) {
        if (std::this_thread::get_id() == id) {
            work();
            return;
        }
        std::mutex mutex;
        std::condition_variable doneSignal;
        bool done = false;
        post([&] {
            work();
            // The signal is sent with the lock held: the waiter cannot return and destroy the
            // mutex and the signal, which live on its stack, before the notification is made.
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            doneSignal.notify_one();
        });
        std::unique_lock<std::mutex> lock(mutex);
        doneSignal.wait(lock, [&] { return done; });
    }

private:
    // Blocks until GTK has started or failed to. On failure no loop is made, the thread ends and
    // running() stays false.
    GtkThread() {
        std::promise<bool> result;
        std::future<bool> ready = result.get_future();
        std::thread thread([&result] {
            // GTK would otherwise switch the whole process to the user's locale, and with it number parsing.
            gtk_disable_setlocale();
            const bool ok = gtk_init_check(nullptr, nullptr);
            GMainLoop* loop = ok ? g_main_loop_new(nullptr, FALSE) : nullptr;
            result.set_value(ok);
            if (loop) {
                g_main_loop_run(loop);
            }
        });
        // Read before detach, after which the thread object no longer has an id.
        id = thread.get_id();
        started = ready.get();
        thread.detach();
    }

    std::thread::id id;
    bool started = false;
};

// Wakes the studio's run loop, which may be waiting for an event: the answer is taken at its next pass.
void wakeStudio() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Event event{};
        event.type = SDL_USEREVENT;
        SDL_PushEvent(&event);
    }
}

// Takes the panel off the screen; GTK's loop sends what that takes at once.
void takeDown(GtkWidget* dialog) {
    gtk_widget_hide(dialog);
    gtk_widget_destroy(dialog);
}

} // namespace

// "png, jpg; txt" gives two groups, named "png, jpg" and "txt". The pattern for "png" becomes
// "*.[pP][nN][gG]", which matches either case of each letter.
std::vector<GtkFileDialog::Filter> GtkFileDialog::filters(const std::string& filterList) {
    std::vector<Filter> groups;
    for (const std::string& group : split(filterList, ';')) {
        Filter filter;
        for (const std::string& raw : split(group, ',')) {
            const std::string ext = trim(raw);
            if (ext.empty()) {
                continue;
            }
            // An entry that contains a dot gets no "*." in front, so its pattern has to match the
            // whole file name.
            std::string pattern = ext.find('.') == std::string::npos ? "*." : "";
            for (const char c : ext) {
                const unsigned char u = static_cast<unsigned char>(c);
                if (std::isalpha(u)) {
                    pattern += '[';
                    pattern += static_cast<char>(std::tolower(u));
                    pattern += static_cast<char>(std::toupper(u));
                    pattern += ']';
                } else if (c == '*' || c == '?' || c == '[' || c == ']') {
                    // Pattern characters in an extension would widen the filter; match them literally.
                    pattern += '[';
                    pattern += c;
                    pattern += ']';
                } else {
                    pattern += c;
                }
            }
            filter.name += (filter.name.empty() ? "" : ", ") + ext;
            filter.patterns.push_back(pattern);
        }
        // A group of blanks is dropped, so "png;;" gives one group and an empty list gives none.
        if (!filter.patterns.empty()) {
            groups.push_back(std::move(filter));
        }
    }
    return groups;
}

// Held jointly by the caller, the queued job that shows it and the widget's signal handlers, so it
// lasts until the last of them lets go. The mutex covers answered, result and paths.
struct GtkFileDialog::Panel {
    std::mutex mutex;
    std::condition_variable answeredSignal;
    bool answered = false;
    FileBrowser::Result result = FileBrowser::CANCELLED;
    std::vector<std::string> paths;
    // GTK's thread only.
    GtkWidget* dialog = nullptr;
    bool withdrawn = false;
};

namespace {

using Panel = GtkFileDialog::Panel;

// On GTK's thread: the answer, once, for the caller; the panel leaves the screen.
void settle(Panel& panel, FileBrowser::Result result, std::vector<std::string> paths) {
    {
        std::lock_guard<std::mutex> lock(panel.mutex);
        // Taking the dialog down below fires its "destroy" signal, which leads back here; that
        // second call ends at this test and the first answer stands.
        if (panel.answered) {
            return;
        }
        panel.answered = true;
        panel.result = result;
        panel.paths = std::move(paths);
    }
    panel.answeredSignal.notify_all();
    if (GtkWidget* dialog = panel.dialog) {
        // Cleared before the widget goes, so the panel never points at a destroyed dialog.
        panel.dialog = nullptr;
        takeDown(dialog);
    }
    wakeStudio();
}

// Every response other than accept counts as cancelled. An accept that yields no file name is
// reported as an error instead.
void responded(GtkDialog* dialog, int response, gpointer data) {
    Panel& panel = **static_cast<std::shared_ptr<Panel>*>(data);
    std::vector<std::string> paths;
    FileBrowser::Result result = FileBrowser::CANCELLED;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* item = files; item; item = item->next) {
            paths.emplace_back(static_cast<const char*>(item->data));
            // GTK hands over both the strings and the list, so each name is freed once copied and
            // the list after the loop.
            g_free(item->data);
        }
        g_slist_free(files);
        result = paths.empty() ? FileBrowser::ERROR : FileBrowser::ACCEPTED;
    }
    settle(panel, result, std::move(paths));
}

// Destroyed from outside (its display gone): answered as cancelled.
void destroyed(GtkWidget*, gpointer data) {
    Panel& panel = **static_cast<std::shared_ptr<Panel>*>(data);
    // Cleared first, so that settle does not take down a widget that is already being destroyed.
    panel.dialog = nullptr;
    settle(panel, FileBrowser::CANCELLED, {});
}

// The signal handlers' share of the panel, dropped with the widget.
gpointer shareOf(const std::shared_ptr<Panel>& panel) {
    return new std::shared_ptr<Panel>(panel);
}
// GLib calls this once for each connected handler when its closure goes, which pairs it with one
// shareOf.
void dropShare(gpointer data, GClosure*) {
    delete static_cast<std::shared_ptr<Panel>*>(data);
}

// On GTK's thread: the chooser, on screen.
void showPanel(const std::shared_ptr<Panel>& panel, uint32_t kind, const FileBrowser::Options& options) {
    // A close made on GTK's own thread runs at once, ahead of a show that is still queued; the
    // flag then keeps the chooser from appearing.
    if (panel->withdrawn) {
        return;
    }
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* acceptLabel = "_Open";
    if (kind == FileBrowser::SAVE) {
        action = GTK_FILE_CHOOSER_ACTION_SAVE;
        acceptLabel = "_Save";
    } else if (kind == FileBrowser::PICK_FOLDER) {
        action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        acceptLabel = "_Select";
    }
    GtkWidget* dialog = gtk_file_chooser_dialog_new(options.message.c_str(), nullptr, action, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, acceptLabel, GTK_RESPONSE_ACCEPT, nullptr);
    if (!dialog) {
        // Answering here matters because a caller in show() would otherwise wait forever.
        settle(*panel, FileBrowser::ERROR, {});
        return;
    }
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Only local files may be picked, since the answer is read as file names and not as URIs.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (kind == FileBrowser::SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    }
    if (kind == FileBrowser::OPEN_MULTIPLE) {
        gtk_file_chooser_set_select_multiple(chooser, TRUE);
    }
    if (kind == FileBrowser::PICK_FOLDER || kind == FileBrowser::SAVE) {
        gtk_file_chooser_set_create_folders(chooser, TRUE);
    }
    if (kind != FileBrowser::PICK_FOLDER) {
        addFilters(chooser, options.filterList);
    }
    if (!options.defaultPath.empty()) {
        gtk_file_chooser_set_current_folder(chooser, options.defaultPath.c_str());
    }
    // The chooser has no parent window, so this hint is what asks the window manager to hold it
    // above the editor.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    panel->dialog = dialog;
    g_signal_connect_data(dialog, "response", G_CALLBACK(&responded), shareOf(panel), &dropShare, GConnectFlags(0));
    g_signal_connect_data(dialog, "destroy", G_CALLBACK(&destroyed), shareOf(panel), &dropShare, GConnectFlags(0));
    // The window manager's close answers through "response", as a cancel: the window stays until then.
    g_signal_connect(dialog, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean { return TRUE; }), nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace

GtkFileDialog::GtkFileDialog() = default;

GtkFileDialog::~GtkFileDialog() {
    close();
}

// Returns false without running the work when GTK could not start; otherwise blocks until the work
// is done.
bool GtkFileDialog::onGtkThread(const std::function<void()>& work) {
    GtkThread& thread = GtkThread::instance();
    if (!thread.running()) {
        return false;
    }
    thread.run(work);
    return true;
}

void GtkFileDialog::close() {
    if (!panel) {
        return;
    }
    // Moving the panel out leaves this dialog free for a new one, while the local reference keeps
    // the record alive as the widget drops its shares.
    std::shared_ptr<Panel> open = std::move(panel);
    onGtkThread([&open] {
        open->withdrawn = true;
        {
            std::lock_guard<std::mutex> lock(open->mutex);
            // Marked before the takedown, so the "destroy" handler finds the panel answered and
            // neither records a result nor wakes the studio.
            open->answered = true;
        }
        if (GtkWidget* dialog = open->dialog) {
            open->dialog = nullptr;
            takeDown(dialog);
        }
    });
}

// True means the chooser is queued, not yet on screen; a later failure to create it arrives as an
// ERROR answer. Any earlier panel is withdrawn first, and its answer is lost.
bool GtkFileDialog::open(uint32_t kind, const FileBrowser::Options& options) {
    close();
    GtkThread& thread = GtkThread::instance();
    if (!thread.running()) {
        static bool logged = false;
        if (!logged) {
            logged = true;
            Tulm::Logger::warn("FileBrowser::run() -> cannot start GTK : {}", "no display");
        }
        return false;
    }
    panel = std::make_shared<Panel>();
    // The options are captured by copy because the caller's may be gone when GTK's thread gets to
    // the job.
    thread.post([shown = panel, kind, options] { showPanel(shown, kind, options); });
    return true;
}

// Returns false, with both outputs untouched, while the user is still choosing. Without a panel it
// reports ERROR and returns true, so a polling caller stops.
bool GtkFileDialog::answer(FileBrowser::Result& result, std::vector<std::string>& paths) {
    if (!panel) {
        result = FileBrowser::ERROR;
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(panel->mutex);
        if (!panel->answered) {
            return false;
        }
        result = panel->result;
        paths = std::move(panel->paths);
    }
    // Released only after the lock is gone, since the mutex lives inside the panel.
    panel.reset();
    Tulm::Logger::debug("GtkFileDialog::answer() -> closed : {}", static_cast<int>(result));
    return true;
}

// Blocks the calling thread until the user answers. It must not run on GTK's thread, whose loop
// has to deliver that answer.
FileBrowser::Result GtkFileDialog::show(uint32_t kind, const FileBrowser::Options& options,
                                        std::vector<std::string>& paths) {
    if (!open(kind, options)) {
        return FileBrowser::ERROR;
    }
    {
        std::unique_lock<std::mutex> lock(panel->mutex);
        panel->answeredSignal.wait(lock, [this] { return panel->answered; });
    }
    // The wait ends only once the panel is answered, so this single call to answer always fills in
    // the result.
    FileBrowser::Result result = FileBrowser::ERROR;
    answer(result, paths);
    return result;
}

} // namespace NFD
