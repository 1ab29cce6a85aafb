#pragma once

#include "studio/core/FileBrowser.h"

namespace NFD {

// File panels as GTK 3 file choosers, run modally on the main thread. GTK starts on the first panel, without
// touching the process's locale; when it cannot start (no display) the panel reports an error.
class GtkFileDialog : public FileBrowser::Backend {
public:
    FileBrowser::Result show(uint32_t kind, const FileBrowser::Options& options,
                             std::vector<std::string>& paths) override;

    // One group of a filter list: its label ("png, jpg") and case-insensitive patterns ("*.[pP][nN][gG]").
    struct Filter {
        std::string name;
        std::vector<std::string> patterns;
    };
    // The groups of "png,jpg;glb", empty groups and extensions left out. An entry with a dot in it is a whole file
    // name ("metadata.json"), matched in any case.
    static std::vector<Filter> filters(const std::string& filterList);
};

} // namespace NFD
