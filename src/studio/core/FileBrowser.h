#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NFD {

// The single pending file-dialog request. Editor actions fill it; the per-frame system callback calls `run`, which
// puts the panel on screen through the back end and, at that run or a later one, hands the chosen paths, in NFC,
// to the request's callback. While a panel waits for its answer the frames go on: the studio draws and answers
// the window manager, and takes no input of its own (`isShowing`). Main thread only.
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
        // Shows one modal panel of `kind` (SAVE to PICK_FOLDER) until it is answered and fills `paths` with what
        // was chosen.
        virtual Result show(uint32_t kind, const Options& options, std::vector<std::string>& paths) = 0;
        // Puts a panel of `kind` on screen without waiting for it; false when none could be shown. The base keeps
        // the request for `answer`, which then runs `show`.
        virtual bool open(uint32_t kind, const Options& options);
        // Whether the open panel has its answer yet (then in `result` and `paths`, and the panel gone).
        virtual bool answer(Result& result, std::vector<std::string>& paths);

    private:
        uint32_t openKind = NONE;
        Options openOptions;
    };

    static FileBrowser& instance();

    // Replaces a pending request.
    void request(Kind kind, Options options, Callback callback);

    // Shows the pending request, or asks the panel on screen for its answer: 1 when a callback got its answer, 0
    // when none was pending (or it had no callback) or the panel still waits. A request made meanwhile waits for
    // the panel to close.
    int run();
    // A panel is on screen, waiting for its answer.
    bool isShowing() const { return showing; }

    // The back end to use from now on; null restores the GTK one. A panel on screen goes, unanswered.
    void setBackend(std::unique_ptr<Backend> backend);

    uint32_t kind = NONE;
    std::vector<const char*> results;
    Callback callback;
    Options options;

private:
    FileBrowser();
    ~FileBrowser();

    void answer(uint32_t requested, Result result, const std::vector<std::string>& chosen);

    std::unique_ptr<Backend> backend_;
    // The request on screen.
    bool showing = false;
    uint32_t showingKind = NONE;
    Callback showingCallback;
    // The SDL id of the studio's window that had the keyboard when the panel came up (0 for none): a window
    // closed meanwhile is not raised.
    uint32_t focusedWindow = 0;
};

} // namespace NFD
