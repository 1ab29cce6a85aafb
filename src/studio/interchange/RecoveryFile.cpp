/*
 * Keeps a project's unsaved text in one file, behind a one-line JSON record, and later turns it
 * back into the current project. write joins record and text in memory and stores them in one
 * call. read checks the file and parses the record into a Found without loading the text. recover
 * takes that Found, repeats the checks on a newly opened descriptor and streams the text only if
 * the record still matches. read therefore comes before recover, and the file is all they share.
 */
#include "studio/interchange/RecoveryFile.h"

#include "studio/core/Notification.h"
#include "studio/document/Project.h"
#include "studio/document/ProjectFile.h"
#include "studio/files/FileSystem.h"
#include "studio/files/PlatformServices.h"
#include "studio/interchange/LoaderProject.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/Base64.h"
#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* FileName = "recovery.vlproj";
// The record's line: a path of PATH_MAX bytes, escaped and in Base64, stays far below this.
constexpr size_t MaxRecordLine = 64 * 1024;

// Closes on every way out, including the refusals in openKept that come after the open. Pass it by
// reference: a copy would close the same number a second time.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Changes unit at 2^30 bytes: 1610612736 gives "1.5 GiB" and 1572864 gives "1.5 MiB".
std::string sizeText(uint64_t bytes) {
    char text[32];
    if (bytes >= (uint64_t(1) << 30)) {
        std::snprintf(text, sizeof text, "%.1f GiB", double(bytes) / double(uint64_t(1) << 30));
    } else {
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / double(uint64_t(1) << 20));
    }
    return text;
}

// The kept file opened as it may be read: the user's own regular file, not a link, not writable by others (such a
// file may have been planted), and no larger than any this studio writes, which is refused with a toast.
bool openKept(const std::string& target, Descriptor& file, bool tell) {
    // O_NOFOLLOW makes a link as the last part of the path fail with ELOOP. O_NONBLOCK keeps the
    // open from waiting when the name is a FIFO, which the regular-file check below then refuses.
    file.fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) {
        if (errno == ELOOP) {
            Tulm::Logger::warn("RecoveryFile::read() -> refused, not the user's own file : {}", target);
        } else if (errno != ENOENT) {
            Tulm::Logger::warn("RecoveryFile::read() -> {} : {}", std::strerror(errno), target);
        }
        return false;
    }
    struct stat info {};
    // fstat asks about the opened descriptor, so the answers hold for the file that is read even
    // if the name is replaced meanwhile.
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        Tulm::Logger::warn("RecoveryFile::read() -> refused, not the user's own file : {}", target);
        return false;
    }
    const uint64_t size = uint64_t(info.st_size);
    const uint64_t limit = RecoveryFile::maxSize();
    if (size > limit) {
        Tulm::Logger::warn("RecoveryFile::read() -> larger than any work this studio keeps, not read : {} bytes, at "
                           "most {} : {}",
                           size, limit, target);
        if (tell) {
            Notification::post(Notification::WARNING, TranslatedText("Not Recovered"),
                               std::string(TranslatedText("The kept unsaved work is larger than any project this "
                                                          "studio could have written and was not opened.")) +
                                   "\n" + target + " (" + sizeText(size) + ", " + TranslatedText("at most") + " " +
                                   sizeText(limit) + ")");
        }
        return false;
    }
    return true;
}

// The path from the record: the Base64 of its bytes where the record has it, else the text older builds wrote.
bool pathOf(const nlohmann::json& record, std::string& out) {
    const auto bytes = record.find("pathBytes");
    if (bytes != record.end()) {
        // A record that has pathBytes is judged by it alone: a bad value fails and does not fall
        // back to the text, in which bytes may have been replaced.
        if (!bytes->is_string()) {
            return false;
        }
        const std::string& text = bytes->get_ref<const std::string&>();
        const std::vector<uint8_t> decoded = Tulm::Base64::decode(text);
        // Strict: only what encodes back to the same text.
        if (Tulm::Base64::encode(decoded.data(), decoded.size()) != text) {
            return false;
        }
        out.assign(decoded.begin(), decoded.end());
        return true;
    }
    const auto text = record.find("path");
    if (text == record.end() || !text->is_string()) {
        return false;
    }
    out = text->get<std::string>();
    return true;
}

// The record at the file's start: the kept path as it is, the time and where the text begins.
bool readRecord(int fd, const std::string& target, RecoveryFile::Found& found) {
    std::string line(MaxRecordLine, '\0');
    size_t got = 0;
    size_t end = std::string::npos;
    // pread may return fewer bytes than asked, so reading goes on until a newline, the end of the
    // file, an error or a full buffer. Only the bytes just added are searched. pread takes its own
    // offset and leaves the descriptor's position alone.
    while (got < line.size() && end == std::string::npos) {
        const ssize_t n = ::pread(fd, line.data() + got, line.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        const size_t from = got;
        got += size_t(n);
        const size_t at = line.find('\n', from);
        end = at < got ? at : std::string::npos;
    }
    // Without a newline the record is null, and with exceptions off bad JSON gives a discarded
    // value; both fail is_object() below instead of throwing.
    const nlohmann::json record = end == std::string::npos
                                      ? nlohmann::json()
                                      : nlohmann::json::parse(line.begin(), line.begin() + long(end), nullptr, false);
    const auto time = record.is_object() ? record.find("time") : record.end();
    if (!record.is_object() || time == record.end() || !time->is_number_integer() ||
        !pathOf(record, found.projectPath)) {
        Tulm::Logger::warn("RecoveryFile::read() -> not a recovery file : {}", target);
        return false;
    }
    found.time = time->get<int64_t>();
    // A newline at index 80 puts the start of the text at 81.
    found.textStart = int64_t(end + 1);
    return true;
}

// A path the recovered project may save to: absolute, naming something other than a folder, in a folder that is
// there. Any other path would put the save, and the files written beside it, where the user never chose.
bool takesPath(const std::string& kept) {
    // A zero byte would end the C string given to stat early, so a different path would be checked
    // than the one kept.
    if (kept.empty() || kept.front() != '/' || kept.back() == '/' || kept.find('\0') != std::string::npos) {
        return false;
    }
    const FileSystem::Path file = FileSystem::toPath(kept);
    struct stat info {};
    if (::stat(file.parent_path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    // A file that is not there yet is accepted, and so is an existing one that is no folder. A
    // failure other than ENOENT, such as a missing permission, refuses the path.
    return ::stat(kept.c_str(), &info) != 0 ? errno == ENOENT : !S_ISDIR(info.st_mode);
}

} // namespace

std::string RecoveryFile::path() {
    const char* folder = TulmStudio_GetCacheDirectory();
    // The name is appended without a separator, so the folder has to end with one.
    return folder && folder[0] ? std::string(folder) + FileName : std::string();
}

uint64_t RecoveryFile::maxSize() {
    struct sysinfo info {};
    // sysinfo counts in units of mem_unit: 4000000 of RAM and 1000000 of swap at 1024 bytes give
    // 5120000000 bytes. The sysconf fallback counts RAM only, and 4 GiB is the last resort.
    if (::sysinfo(&info) == 0 && info.mem_unit > 0) {
        return (uint64_t(info.totalram) + uint64_t(info.totalswap)) * info.mem_unit;
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? uint64_t(pages) * uint64_t(page) : uint64_t(1) << 32;
}

bool RecoveryFile::write(const Project& project, int64_t time) {
    const std::string target = path();
    if (target.empty()) {
        Tulm::Logger::fatal("RecoveryFile::write() -> no private data folder : {}", project.filePath);
        return false;
    }
    std::string text = ProjectFile::toText(project);
    if (text.empty()) {
        Tulm::Logger::fatal("RecoveryFile::write() -> the project does not write : {}", project.filePath);
        return false;
    }
    // The text form only for reading and for older builds: JSON replaces a byte that is not UTF-8.
    const std::string& own = project.filePath;
    const nlohmann::json header = {
        {"path", own}, {"pathBytes", Tulm::Base64::encode(own.data(), own.size())}, {"time", time}};
    // The dump is not indented and JSON escapes line breaks inside strings, so the first newline
    // in the file ends the record. Without the replace handler, dump would throw on a path that is
    // not UTF-8.
    text.insert(0, header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    if (!TulmStudio_WritePrivateFile(target, text)) {
        Tulm::Logger::fatal("RecoveryFile::write() -> cannot be written : {}", target);
        return false;
    }
    Tulm::Logger::info("RecoveryFile::write() -> {}", target);
    return true;
}

bool RecoveryFile::read(Found& found) {
    const std::string target = path();
    Descriptor file;
    // Filled aside, so that the caller's `found` changes only when everything has passed.
    Found kept;
    if (target.empty() || !openKept(target, file, true) || !readRecord(file.fd, target, kept)) {
        return false;
    }
    if (!kept.projectPath.empty() && !takesPath(kept.projectPath)) {
        Tulm::Logger::warn("RecoveryFile::read() -> not an absolute path in a folder that is there, the work is "
                           "recovered as a new project : {}",
                           kept.projectPath);
        kept.projectPath.clear();
    }
    found = kept;
    return true;
}

void RecoveryFile::remove() {
    const std::string target = path();
    if (!target.empty() && std::remove(target.c_str()) != 0 && errno != ENOENT) {
        Tulm::Logger::warn("RecoveryFile::remove() -> {} : {}", target, std::strerror(errno));
    }
}

bool RecoveryFile::recover(const Found& found) {
    const std::string target = path();
    Descriptor file;
    Found now;
    if (target.empty() || !openKept(target, file, false) || !readRecord(file.fd, target, now)) {
        return false;
    }
    // read cleared an unusable path in the same way, so it has to happen here before the
    // comparison; otherwise such work would never match its own Found.
    if (!now.projectPath.empty() && !takesPath(now.projectPath)) {
        now.projectPath.clear();
    }
    if (now.projectPath != found.projectPath || now.time != found.time || now.textStart != found.textStart) {
        Tulm::Logger::warn("RecoveryFile::recover() -> the kept work changed since it was offered : {}", target);
        return false;
    }
    LoaderProject loader;
    // Streams from the descriptor that was just checked instead of opening the name again. The
    // file is removed only after this has succeeded.
    if (!loader.RecoverProject(file.fd, found.textStart, found.projectPath, target)) {
        return false;
    }
    remove();
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
