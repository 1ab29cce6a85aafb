#pragma once

#include "studio/core/FileBrowser.h"

#include <functional>
#include <memory>

namespace NFD {

// File panels as GTK 3 file choosers. GTK lives on a thread of its own, started with the first panel (without
// touching the process's locale), whose main loop runs every GTK call of the studio: an open panel answers the
// user at GTK's pace, however long the studio's frames take, and the studio's frames go on while it is open.
// When GTK cannot start (no display) a panel reports an error. Its calls are the main thread's.
class GtkFileDialog : public FileBrowser::Backend {
public:
    GtkFileDialog();
    // A panel still on screen goes, unanswered.
    ~GtkFileDialog() override;
    GtkFileDialog(const GtkFileDialog&) = delete;
    GtkFileDialog& operator=(const GtkFileDialog&) = delete;

    // Waits until the panel is answered.
    FileBrowser::Result show(uint32_t kind, const FileBrowser::Options& options,
                             std::vector<std::string>& paths) override;
    // False when GTK cannot start; the panel itself comes on screen a moment later.
    bool open(uint32_t kind, const FileBrowser::Options& options) override;
    bool answer(FileBrowser::Result& result, std::vector<std::string>& paths) override;

    // Runs `work` on GTK's thread and waits for it: GTK may be used nowhere else. False, without running it, when
    // GTK cannot start.
    static bool onGtkThread(const std::function<void()>& work);

    // One group of a filter list: its label ("png, jpg") and case-insensitive patterns ("*.[pP][nN][gG]").
    struct Filter {
        std::string name;
        std::vector<std::string> patterns;
    };
    // The groups of "png,jpg;glb", empty groups and extensions left out. An entry with a dot in it is a whole file
    // name ("metadata.json"), matched in any case.
    static std::vector<Filter> filters(const std::string& filterList);

    // What the panel on screen shares between GTK's thread and the caller's.
    struct Panel;

private:
    void close();

    std::shared_ptr<Panel> panel;
};

} // namespace NFD
