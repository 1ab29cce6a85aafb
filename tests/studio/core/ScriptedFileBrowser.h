#pragma once

// A file-dialog back end that answers every panel with a prepared result and records what it was asked.
#include "studio/core/FileBrowser.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class ScriptedBackend : public NFD::FileBrowser::Backend {
public:
    struct Answer {
        NFD::FileBrowser::Result result;
        std::vector<std::string> paths;
    };
    ScriptedBackend(Answer answer, std::vector<uint32_t>* kinds, NFD::FileBrowser::Options* seen)
        : answer_(std::move(answer)), kinds_(kinds), seen_(seen) {}
    NFD::FileBrowser::Result show(uint32_t kind, const NFD::FileBrowser::Options& options,
                                  std::vector<std::string>& paths) override {
        kinds_->push_back(kind);
        *seen_ = options;
        paths = answer_.paths;
        return answer_.result;
    }

private:
    Answer answer_;
    std::vector<uint32_t>* kinds_;
    NFD::FileBrowser::Options* seen_;
};

// Puts a scripted back end in place for its life; the GTK one is back afterwards.
class ScriptedFileBrowser {
public:
    explicit ScriptedFileBrowser(ScriptedBackend::Answer answer) {
        NFD::FileBrowser::instance().setBackend(std::make_unique<ScriptedBackend>(std::move(answer), &kinds, &options));
    }
    ~ScriptedFileBrowser() { NFD::FileBrowser::instance().setBackend(nullptr); }
    ScriptedFileBrowser(const ScriptedFileBrowser&) = delete;
    ScriptedFileBrowser& operator=(const ScriptedFileBrowser&) = delete;

    // Shows the pending request, as the per-frame runner does.
    int run() { return NFD::FileBrowser::instance().run(); }

    std::vector<uint32_t> kinds;
    NFD::FileBrowser::Options options;
};
