#include "studio/core/FileBrowser.h"

#include "Tulm/Core/Logger.h"
#include "studio/files/FileSystem.h"
#include "studio/core/GtkFileDialog.h"

#include <SDL2/SDL.h>

namespace NFD {

FileBrowser::FileBrowser() = default;
FileBrowser::~FileBrowser() = default;

FileBrowser& FileBrowser::instance() {
    static FileBrowser browser;
    return browser;
}

void FileBrowser::request(Kind requested, Options requestedOptions, Callback requestedCallback) {
    kind = requested;
    options = std::move(requestedOptions);
    callback = std::move(requestedCallback);
}

void FileBrowser::setBackend(std::unique_ptr<Backend> backend) {
    backend_ = std::move(backend);
}

int FileBrowser::run() {
    if (kind == NONE || !callback) {
        return 0;
    }
    // Taken out first: the callback may well ask for the next panel.
    const uint32_t requested = kind;
    const Options requestOptions = options;
    Callback requestCallback = std::move(callback);
    kind = NONE;
    callback = nullptr;
    results.clear();

    if (!backend_) {
        backend_ = std::make_unique<GtkFileDialog>();
    }
    SDL_Window* focused = SDL_GetKeyboardFocus();
    std::vector<std::string> chosen;
    Result result = ERROR;
    if (requested >= SAVE && requested <= PICK_FOLDER) {
        result = backend_->show(requested, requestOptions, chosen);
    } else {
        Tulm::Logger::warn("FileBrowser::run() -> unknown kind : {}", requested);
    }
    if (focused) {
        SDL_RaiseWindow(focused);
    }

    std::vector<std::string> normalized;
    if (result == ACCEPTED) {
        for (const std::string& path : chosen) {
            normalized.push_back(Tulm::Studio::FileSystem::normalizeUTF8(path));
        }
    }
    if (requested == OPEN_MULTIPLE) {
        for (const std::string& path : normalized) {
            results.push_back(path.c_str());
        }
    } else {
        results.push_back(normalized.empty() ? nullptr : normalized.front().c_str());
    }
    requestCallback(result, results);
    results.clear();
    return 1;
}

} // namespace NFD
