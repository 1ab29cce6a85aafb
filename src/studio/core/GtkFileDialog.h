#pragma once

#include "studio/core/FileBrowser.h"

// GTK's own types, declared as its headers do.
struct _GtkDialog;
struct _GtkWidget;

namespace NFD {

// File panels as GTK 3 file choosers on the main thread. GTK starts on the first panel, without touching the
// process's locale; when it cannot start (no display) the panel reports an error. An open panel lives on GTK's
// events, which each `answer` runs for a few milliseconds at most, so that the caller's frames go on.
class GtkFileDialog : public FileBrowser::Backend {
public:
    GtkFileDialog() = default;
    // A panel still on screen goes, unanswered.
    ~GtkFileDialog() override;
    GtkFileDialog(const GtkFileDialog&) = delete;
    GtkFileDialog& operator=(const GtkFileDialog&) = delete;

    // Runs GTK's events until the panel is answered.
    FileBrowser::Result show(uint32_t kind, const FileBrowser::Options& options,
                             std::vector<std::string>& paths) override;
    bool open(uint32_t kind, const FileBrowser::Options& options) override;
    bool answer(FileBrowser::Result& result, std::vector<std::string>& paths) override;
    void pump() override;

    // One group of a filter list: its label ("png, jpg") and case-insensitive patterns ("*.[pP][nN][gG]").
    struct Filter {
        std::string name;
        std::vector<std::string> patterns;
    };
    // The groups of "png,jpg;glb", empty groups and extensions left out. An entry with a dot in it is a whole file
    // name ("metadata.json"), matched in any case.
    static std::vector<Filter> filters(const std::string& filterList);

private:
    static void responded(_GtkDialog* dialog, int response, void* self);
    static void destroyed(_GtkWidget* widget, void* self);
    void close();

    _GtkWidget* dialog = nullptr;
    bool answered = false;
    int response = 0;
};

} // namespace NFD
