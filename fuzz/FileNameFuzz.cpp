// File names as they arrive from disk, from dropped URLs and from project files: any bytes. The name helpers must
// compose valid UTF-8 and hand back everything else as it came, and the look-up by NFC form must survive folders
// full of such names.
#include "QuietLogger.h"
#include "studio/files/FileSystem.h"

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace FileSystem = Tulm::Studio::FileSystem;
namespace fs = std::filesystem;

namespace {

fs::path scratch;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "FileNameFuzz: %s\n", what);
        std::abort();
    }
}

bool validUtf8(const std::string& text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

void checkName(const std::string& name) {
    const std::string normal = FileSystem::normalizeUTF8(name);
    if (validUtf8(name)) {
        check(validUtf8(normal), "NFC of valid UTF-8 is not valid UTF-8");
        check(FileSystem::normalizeUTF8(normal) == normal, "NFC is not idempotent");
    } else {
        check(normal == name, "bytes that are not UTF-8 were changed");
    }
    const fs::path path = FileSystem::toPath(name);
    (void)FileSystem::toUTF8String(path);
    (void)FileSystem::extension(path);
    (void)FileSystem::lowerExtension(path);
    (void)FileSystem::lowerExtensionString(name);
    check(FileSystem::urlDecode(FileSystem::urlEncode(name)) == name, "percent-encoding does not round-trip");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLogger::install();
    // A folder of names a look-up passes over: decomposed, Latin-1, overlong, plain.
    char folder[] = "/tmp/velmora-fuzz-names-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    scratch = folder;
    for (const char* name : {"Cafe\xCC\x81.glb", "r\xE9sum\xE9.txt", "a\xC0\xAF", "plain.json", "\xED\xA0\x80"})
        std::ofstream(scratch / name) << "x";
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(scratch, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    checkName(name);
    checkName(FileSystem::urlDecode(name)); // a dropped URL, "%E9" and all

    // One component inside the scratch folder, so the walk lists that folder only.
    std::string leaf = name;
    for (char& c : leaf) {
        if (c == '/' || c == '\0')
            c = '_';
    }
    if (!leaf.empty() && leaf != "." && leaf != "..")
        (void)FileSystem::findOnDisk(scratch / leaf);
    return 0;
}
