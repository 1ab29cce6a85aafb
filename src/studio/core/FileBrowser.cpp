/*
 * Carries one file-dialog request from the editor to a native panel and its answer back to the
 * request's callback. `request` fills the pending fields; `run` moves them into the showing
 * fields, opens the panel through the back end and asks it for an answer on this and later calls.
 * Keeping the two sets apart lets a new request be made while a panel is still up.
 */
#include "studio/core/FileBrowser.h"

#include "Tulm/Core/Logger.h"
#include "studio/files/FileSystem.h"
#include "studio/core/GtkFileDialog.h"

#include <SDL2/SDL.h>

namespace NFD {

// Shows nothing yet and cannot fail; the panel appears when `answer` calls the blocking `show`.
// With this base, a request is therefore opened and answered within one `run`.
bool FileBrowser::Backend::open(uint32_t kind, const Options& options) {
    openKind = kind;
    openOptions = options;
    return true;
}

bool FileBrowser::Backend::answer(Result& result, std::vector<std::string>& paths) {
    result = show(openKind, openOptions, paths);
    openKind = NONE;
    return true;
}

FileBrowser::FileBrowser() = default;
FileBrowser::~FileBrowser() = default;

FileBrowser& FileBrowser::instance() {
    static FileBrowser browser;
    return browser;
}

// The callback of a request replaced here is dropped without being called.
void FileBrowser::request(Kind requested, Options requestedOptions, Callback requestedCallback) {
    kind = requested;
    options = std::move(requestedOptions);
    callback = std::move(requestedCallback);
}

void FileBrowser::setBackend(std::unique_ptr<Backend> backend) {
    showing = false;
    showingCallback = nullptr;
    backend_ = std::move(backend);
}

int FileBrowser::run() {
    if (!showing) {
        if (kind == NONE || !callback) {
            return 0;
        }
        // Taken out first: the callback may well ask for the next panel.
        showingKind = kind;
        showingCallback = std::move(callback);
        const Options requestOptions = options;
        kind = NONE;
        callback = nullptr;
        results.clear();

        if (!backend_) {
            backend_ = std::make_unique<GtkFileDialog>();
        }
        // SDL is asked for the focused window only when its video part is running; otherwise the
        // id stays 0 and no window is raised afterwards.
        SDL_Window* focused = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardFocus() : nullptr;
        focusedWindow = focused ? SDL_GetWindowID(focused) : 0;
        if (showingKind < SAVE || showingKind > PICK_FOLDER) {
            Tulm::Logger::warn("FileBrowser::run() -> unknown kind : {}", showingKind);
            answer(showingKind, ERROR, {});
            return 1;
        }
        if (!backend_->open(showingKind, requestOptions)) {
            answer(showingKind, ERROR, {});
            return 1;
        }
        showing = true;
    }
    Result result = ERROR;
    std::vector<std::string> chosen;
    if (!backend_->answer(result, chosen)) {
        return 0;
    }
    showing = false;
    if (SDL_Window* focused = focusedWindow ? SDL_GetWindowFromID(focusedWindow) : nullptr) {
        SDL_RaiseWindow(focused);
    }
    focusedWindow = 0;
    answer(showingKind, result, chosen);
    return 1;
}

// The callback is moved into a local first, so the member is already empty while it runs.
void FileBrowser::answer(uint32_t requested, Result result, const std::vector<std::string>& chosen) {
    Callback requestCallback = std::move(showingCallback);
    showingCallback = nullptr;
    std::vector<std::string> normalized;
    if (result == ACCEPTED) {
        for (const std::string& path : chosen) {
            normalized.push_back(Tulm::Studio::FileSystem::normalizeUTF8(path));
        }
    }
    // A separate loop, run once `normalized` is complete: growing that vector moves its strings
    // and could invalidate pointers taken earlier.
    if (requested == OPEN_MULTIPLE) {
        for (const std::string& path : normalized) {
            results.push_back(path.c_str());
        }
    } else {
        // The single-path kinds give exactly one entry, null when nothing was chosen, whereas
        // OPEN_MULTIPLE gives an empty list.
        results.push_back(normalized.empty() ? nullptr : normalized.front().c_str());
    }
    requestCallback(result, results);
    // The pointers lead into the local `normalized`, which ends with this call.
    results.clear();
}

} // namespace NFD
