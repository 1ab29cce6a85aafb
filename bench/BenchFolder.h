#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh folder under the temporary folder for one benchmark program's files, removed with them when the program
// ends. Keep it as a function-local static: it is destroyed after every static made while it existed, unlike an
// atexit handler registered from inside another static's initializer, which runs after that static is gone.
class BenchFolder {
public:
    explicit BenchFolder(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
        }
    }
    ~BenchFolder() {
        std::error_code ec;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ec);
        }
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
