#include "studio/core/GtkFileDialog.h"

#include "Tulm/Core/Logger.h"

#include <gtk/gtk.h>

#include <cctype>

namespace NFD {

namespace {

bool startGtk() {
    static int state = 0; // 0 not tried, 1 running, -1 failed
    if (state == 0) {
        // GTK would otherwise switch the whole process to the user's locale, and with it number parsing.
        gtk_disable_setlocale();
        state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
        if (state < 0) {
            Tulm::Logger::warn("FileBrowser::run() -> cannot start GTK : {}", "no display");
        }
    }
    return state > 0;
}

std::string trim(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

void addFilters(GtkFileChooser* chooser, const std::string& filterList) {
    const auto groups = GtkFileDialog::filters(filterList);
    for (const auto& group : groups) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, group.name.c_str());
        for (const std::string& pattern : group.patterns) {
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
    if (!groups.empty()) {
        GtkFileFilter* all = gtk_file_filter_new();
        gtk_file_filter_set_name(all, "All files");
        gtk_file_filter_add_pattern(all, "*");
        gtk_file_chooser_add_filter(chooser, all);
    }
}

// What GTK has to do, for `budget` at most: a chooser loading a large folder keeps GTK busy for a while, and the
// caller's frame must not wait for it.
void runEvents(gint64 budget) {
    const gint64 end = g_get_monotonic_time() + budget;
    while (gtk_events_pending() && g_get_monotonic_time() < end) {
        gtk_main_iteration_do(FALSE);
    }
}

// Takes the chosen panel off the screen before the program goes on: GTK destroys its window only in requests it
// has not sent yet, and the studio runs no GTK loop between dialogs, so the panel stayed on screen, frozen,
// until the next dialog. Hidden and destroyed, the requests sent and answered, and what GTK still had to do done.
void closeDialog(GtkWidget* dialog) {
    GdkDisplay* display = gtk_widget_get_display(dialog);
    gtk_widget_hide(dialog);
    gtk_widget_destroy(dialog);
    for (int round = 0; round < 2; ++round) {
        if (display) {
            gdk_display_sync(display);
        }
        while (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
        }
    }
}

} // namespace

std::vector<GtkFileDialog::Filter> GtkFileDialog::filters(const std::string& filterList) {
    std::vector<Filter> groups;
    for (const std::string& group : split(filterList, ';')) {
        Filter filter;
        for (const std::string& raw : split(group, ',')) {
            const std::string ext = trim(raw);
            if (ext.empty()) {
                continue;
            }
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
        if (!filter.patterns.empty()) {
            groups.push_back(std::move(filter));
        }
    }
    return groups;
}

GtkFileDialog::~GtkFileDialog() {
    close();
}

// The panel leaves the screen at once; what it holds is read at the next `answer`.
void GtkFileDialog::responded(GtkDialog* dialog, int response, void* self) {
    auto* panel = static_cast<GtkFileDialog*>(self);
    panel->answered = true;
    panel->response = response;
    gtk_widget_hide(GTK_WIDGET(dialog));
}

// Destroyed from outside (its display gone): answered as cancelled, and nothing left to close.
void GtkFileDialog::destroyed(GtkWidget*, void* self) {
    auto* panel = static_cast<GtkFileDialog*>(self);
    panel->dialog = nullptr;
    if (!panel->answered) {
        panel->answered = true;
        panel->response = GTK_RESPONSE_CANCEL;
    }
}

void GtkFileDialog::close() {
    if (!dialog) {
        return;
    }
    GtkWidget* closing = dialog;
    dialog = nullptr;
    g_signal_handlers_disconnect_by_data(closing, this);
    closeDialog(closing);
}

bool GtkFileDialog::open(uint32_t kind, const FileBrowser::Options& options) {
    close();
    if (!startGtk()) {
        return false;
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
    GtkWidget* made = gtk_file_chooser_dialog_new(options.message.c_str(), nullptr, action, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, acceptLabel, GTK_RESPONSE_ACCEPT, nullptr);
    if (!made) {
        return false;
    }
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(made);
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
    gtk_window_set_keep_above(GTK_WINDOW(made), TRUE);
    gtk_window_set_modal(GTK_WINDOW(made), TRUE);
    dialog = made;
    answered = false;
    response = GTK_RESPONSE_NONE;
    g_signal_connect(made, "response", G_CALLBACK(&GtkFileDialog::responded), this);
    // The window manager's close answers through "response" (as a cancel); the window stays for `answer`.
    g_signal_connect(made, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    g_signal_connect(made, "destroy", G_CALLBACK(&GtkFileDialog::destroyed), this);
    gtk_window_present(GTK_WINDOW(made));
    runEvents(10000);
    return true;
}

bool GtkFileDialog::answer(FileBrowser::Result& result, std::vector<std::string>& paths) {
    pump();
    if (!answered) {
        if (dialog) {
            return false;
        }
        // Nothing on screen to wait for.
        answered = true;
        response = GTK_RESPONSE_NONE;
    }
    result = FileBrowser::CANCELLED;
    if (response == GTK_RESPONSE_ACCEPT && dialog) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* item = files; item; item = item->next) {
            paths.emplace_back(static_cast<const char*>(item->data));
            g_free(item->data);
        }
        g_slist_free(files);
        result = paths.empty() ? FileBrowser::ERROR : FileBrowser::ACCEPTED;
    }
    close();
    answered = false;
    Tulm::Logger::debug("GtkFileDialog::show() -> closed : {}", static_cast<int>(result));
    return true;
}

void GtkFileDialog::pump() {
    if (dialog) {
        runEvents(10000);
    }
}

FileBrowser::Result GtkFileDialog::show(uint32_t kind, const FileBrowser::Options& options,
                                        std::vector<std::string>& paths) {
    if (!open(kind, options)) {
        return FileBrowser::ERROR;
    }
    FileBrowser::Result result = FileBrowser::ERROR;
    while (!answer(result, paths)) {
        gtk_main_iteration_do(TRUE);
    }
    return result;
}

} // namespace NFD
