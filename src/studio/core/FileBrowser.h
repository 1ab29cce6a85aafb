#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NFD {

// The single pending file-dialog request. Editor actions fill it; the per-frame system callback calls `run`, which
// shows the panel modally through the back end and hands the chosen paths, in NFC, to the request's callback.
// Main thread only.
class FileBrowser {
public:
    enum Kind : uint32_t { NONE = 0, SAVE = 1, OPEN = 2, OPEN_MULTIPLE = 3, PICK_FOLDER = 4 };
    enum Result : int { ERROR = 0, ACCEPTED = 1, CANCELLED = 2 };

    // The path pointers are valid only during the call: the callback copies what it keeps.
    using Callback = std::function<void(Result, const std::vector<const char*>&)>;

    struct Options {
        // Shown as the panel's title, for example "Import Assets".
        std::string message;
        // Extensions separated by commas, groups by semicolons: "png,jpg;glb".
        std::string filterList;
        // The folder the panel starts in.
        std::string defaultPath;
        uint8_t flags = 0;
    };

    // The native panels behind the requests; tests put a scripted one in place.
    class Backend {
    public:
        virtual ~Backend() = default;
        // Shows one modal panel of `kind` (SAVE to PICK_FOLDER) and fills `paths` with what was chosen.
        virtual Result show(uint32_t kind, const Options& options, std::vector<std::string>& paths) = 0;
    };

    static FileBrowser& instance();

    // Replaces a pending request.
    void request(Kind kind, Options options, Callback callback);

    // Handles the pending request: 1 when one was handled, 0 when none was pending or it had no callback.
    int run();

    // The back end to use from now on; null restores the GTK one.
    void setBackend(std::unique_ptr<Backend> backend);

    uint32_t kind = NONE;
    std::vector<const char*> results;
    Callback callback;
    Options options;

private:
    FileBrowser();
    ~FileBrowser();

    std::unique_ptr<Backend> backend_;
};

} // namespace NFD
