#pragma once

#include <csignal>
#include <sys/resource.h>

// Holds writes of this process to `bytes` per file while it lives, the way a full disk would stop them: a write
// past the limit fails (SIGXFSZ is ignored meanwhile). Restores the limit and the signal afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ok_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Whether the limit is in force.
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*handler_)(int) = SIG_DFL;
    bool ok_ = false;
};
