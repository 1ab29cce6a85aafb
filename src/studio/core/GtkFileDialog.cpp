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

FileBrowser::Result GtkFileDialog::show(uint32_t kind, const FileBrowser::Options& options,
                                        std::vector<std::string>& paths) {
    if (!startGtk()) {
        return FileBrowser::ERROR;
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
        return FileBrowser::ERROR;
    }
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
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
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);

    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    FileBrowser::Result result = FileBrowser::CANCELLED;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        for (GSList* item = files; item; item = item->next) {
            paths.emplace_back(static_cast<const char*>(item->data));
            g_free(item->data);
        }
        g_slist_free(files);
        result = paths.empty() ? FileBrowser::ERROR : FileBrowser::ACCEPTED;
    }
    closeDialog(dialog);
    Tulm::Logger::debug("GtkFileDialog::show() -> closed : {}", static_cast<int>(result));
    return result;
}

} // namespace NFD
