#include "studio/account/detail/SyncUploadSessionImpl.h"

#include "studio/account/LocalDownloadList.h"
#include "studio/account/ProjectUploadFiles.h"
#include "studio/account/detail/SyncFolder.h"
#include "studio/account/detail/SyncTransport.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/Notification.h"
#include "studio/document/Project.h"
#include "studio/files/FileSystem.h"
#include "studio/interchange/FileAction.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/Core/RelativePath.h"
#include "Tulm/Net/HttpClient.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr int32_t kBatch = 4;

struct SubmitAnswer {
    long status = 0;
    std::string body;
};

struct EntryDone {
    int32_t index = 0;
    int32_t status = SyncUploadSessionImpl::NoStatus;
};

bool success(long status) {
    return status >= 200 && status <= 299;
}

// A descriptor that closes with the last request holding it.
struct OpenFile {
    int fd = -1;
    explicit OpenFile(int fd) : fd(fd) {}
    ~OpenFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
};

// The listed file below the project's folder. Lists name files in NFC; a name stored decomposed (say, copied from
// a Mac) is found by its NFC form, in the same folder.
int openListed(const SyncFolder& folder, const std::string& path) {
    const int fd = folder.openFile(path);
    if (fd >= 0 || errno != ENOENT) {
        return fd;
    }
    const FileSystem::Path root = FileSystem::toPath(folder.path());
    const FileSystem::Path onDisk = FileSystem::findOnDisk(root / FileSystem::toPath(path));
    const std::string relative = FileSystem::toString(onDisk.lexically_relative(root));
    return relative == path || relative.empty() ? -1 : folder.openFile(relative);
}

} // namespace

struct SyncUploadSessionImpl::Results {
    HandOver<SubmitAnswer> submit;
    HandOver<EntryDone> entries;
};

SyncUploadSessionImpl::SyncUploadSessionImpl(Project* project, std::string name, std::string description)
    : project(project), name(std::move(name)), description(std::move(description)) {}

SyncUploadSessionImpl::~SyncUploadSessionImpl() = default;

std::unique_ptr<SyncUploadSessionImpl> SyncUploadSessionImpl::create(Project* project, const std::string& name,
                                                                     const std::string& description) {
    return std::make_unique<SyncUploadSessionImpl>(project, name, description);
}

bool SyncUploadSessionImpl::start() {
    if (state_ == Running || state_ == Finished) {
        return false;
    }
    step = 0;
    submitted = finished = false;
    pending = done = 0;
    entries.clear();
    folder.reset();
    // Whatever the last run still has in flight answers into the old hand-over and is dropped.
    results = std::make_shared<Results>();
    state_ = Running;
    return true;
}

namespace {

bool completedUnsuccessfully(const SyncUploadSessionImpl::Entry& entry) {
    return entry.status == SyncUploadSessionImpl::NoStatus || (entry.status > 0 && !success(entry.status));
}

} // namespace

int32_t SyncUploadSessionImpl::failedCount() const {
    int32_t failed = 0;
    for (const Entry& entry : entries) {
        failed += entry.leftOut.empty() && completedUnsuccessfully(entry);
    }
    return failed;
}

std::vector<std::string> SyncUploadSessionImpl::leftOutFiles() const {
    std::vector<std::string> files;
    for (const Entry& entry : entries) {
        if (!entry.leftOut.empty() && completedUnsuccessfully(entry) &&
            std::find(files.begin(), files.end(), entry.leftOut) == files.end()) {
            files.push_back(entry.leftOut);
        }
    }
    return files;
}

void SyncUploadSessionImpl::processProjectSubmit() {
    Net::HttpRequest r = SyncServer::current().request(Net::HttpMethod::Post, "/api/v1/app/project/upload");
    r.form = {{"name", name}, {"description", description}, {"parent", project ? project->syncSnapshot : ""}};
    SyncClient().sendAsync(std::move(r), [results = results](Net::HttpResponse response) {
        results->submit.put({response.transferred() ? response.status : 0, std::move(response.body)});
    });
}

void SyncUploadSessionImpl::takeResults() {
    if (!results) {
        return;
    }
    for (SubmitAnswer& answer : results->submit.take()) {
        const nlohmann::json body =
            success(answer.status) ? nlohmann::json::parse(answer.body, nullptr, false) : nlohmann::json();
        const auto id = [&body](const char* key) -> std::string {
            const auto part = body.is_object() ? body.find(key) : body.end();
            if (part == body.end() || !part->is_object()) {
                return {};
            }
            const auto value = part->find("id");
            return value != part->end() && value->is_string() ? value->get<std::string>() : std::string();
        };
        const std::string projectId = id("project"), snapshotId = id("snapshot");
        // The project the session was made for must still be the open one: only it may be written and saved.
        if (projectId.empty() || snapshotId.empty() || !project || GlobalContext::Instance()->project != project) {
            state_ = Failed;
            continue;
        }
        project->syncProject = projectId;
        project->syncSnapshot = snapshotId;
        // The ids reach the file (and the download list is written anew) without a "Saved" toast.
        const bool notifying = Notification::isEnabled();
        Notification::setEnabled(false);
        FileAction::SaveProject();
        Notification::setEnabled(notifying);
        submitted = true;
    }
    for (const EntryDone& result : results->entries.take()) {
        if (result.index >= 0 && size_t(result.index) < entries.size()) {
            entries[size_t(result.index)].status = result.status;
        }
    }
}

void SyncUploadSessionImpl::buildEntries() {
    entries.clear();
    const std::string& file = project->filePath;
    folder = SyncFolder::open(FileSystem::parentPathString(FileSystem::toPath(file)));
    std::vector<LocalDownloadList::Item> items;
    size_t skipped = 0;
    const std::string listPath = LocalDownloadList::pathOf(file);
    const LocalDownloadList::Status status = LocalDownloadList::read(listPath, items, &skipped);
    if (status != LocalDownloadList::Read) {
        // Without a list (or with one that does not read) the project file alone goes.
        items = {{FileSystem::toUTF8String(FileSystem::toPath(file).filename()), project->fileChecksum,
                  FileSystem::fileSize(FileSystem::toPath(file))}};
        skipped = status == LocalDownloadList::Unreadable ? 1 : 0;
    }
    // The asset files that cannot travel, by their path from the project's folder as a list names them.
    const ProjectUploadFiles extra = ProjectUploadFiles::gather(*project);
    const FileSystem::Path root = FileSystem::toPath(file).parent_path();
    std::vector<std::string> strandedRelative;
    for (const std::string& path : extra.stranded) {
        strandedRelative.push_back(
            FileSystem::normalizeUTF8(FileSystem::toPath(path).lexically_relative(root).generic_string()));
    }
    const auto strandedAs = [&](const std::string& listed) -> std::string {
        const std::string key = FileSystem::normalizeUTF8(listed);
        for (size_t k = 0; k < strandedRelative.size(); ++k) {
            if (strandedRelative[k] == key) {
                return extra.stranded[k];
            }
        }
        return {};
    };
    for (const LocalDownloadList::Item& item : items) {
        Entry entry;
        entry.index = int32_t(entries.size());
        entry.snapshot = project->syncSnapshot;
        entry.path = item.path;
        entry.checksum = item.checksum;
        entry.size = item.size;
        // A listed file the popup named as unable to travel may still be held by the server: it is offered, and
        // left out only when it does not arrive.
        entry.leftOut = strandedAs(item.path);
        if (!isContainedRelativePath(item.path)) {
            Logger::warn("SyncUploadSessionImpl::update() -> path outside the project's folder refused : {}",
                         item.path);
            entry.status = NoStatus;
            if (entry.leftOut.empty()) {
                entry.leftOut = item.path;
            }
        } else if (!folder) {
            Logger::warn("SyncUploadSessionImpl::update() -> file not uploaded, the project's folder does not open : "
                         "{}",
                         item.path);
            entry.status = NoStatus;
        }
        entries.push_back(std::move(entry));
    }
    // Then every other file the project's assets need inside its folder; the list is the AR download list as the
    // expansion writes it and stays so, but a copy made from the snapshot must open whole.
    for (const std::string& path : extra.inside) {
        const std::string listed = FileSystem::normalizeUTF8(path);
        const bool known = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.path == path || FileSystem::normalizeUTF8(e.path) == listed;
        });
        if (known) {
            continue;
        }
        Entry entry;
        entry.index = int32_t(entries.size());
        entry.snapshot = project->syncSnapshot;
        entry.path = path;
        bool failed = false;
        entry.checksum = uint32_t(FileSystem::checksum(root / FileSystem::toPath(path),
                                                       std::numeric_limits<uint64_t>::max(), &failed));
        entry.size = FileSystem::fileSize(root / FileSystem::toPath(path));
        if (failed || !folder) {
            Logger::warn("SyncUploadSessionImpl::update() -> file not uploaded, not readable : {}", path);
            entry.status = NoStatus;
        }
        entries.push_back(std::move(entry));
    }
    // A file that cannot travel is left out of the snapshot and named in the result.
    for (size_t k = 0; k < extra.stranded.size(); ++k) {
        // A listed one is told once, as the list's entry.
        const bool listed = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
            return FileSystem::normalizeUTF8(e.path) == strandedRelative[k];
        });
        if (listed) {
            continue;
        }
        const std::string& path = extra.stranded[k];
        Logger::warn("SyncUploadSessionImpl::update() -> file not uploaded, outside the project's folder or "
                     "unreadable : {}",
                     path);
        Entry entry;
        entry.index = int32_t(entries.size());
        entry.path = path;
        entry.status = NoStatus;
        entry.leftOut = path;
        entries.push_back(std::move(entry));
    }
    // What could not be read of the list counts as failed files, without a request.
    for (size_t k = 0; k < skipped; ++k) {
        Entry entry;
        entry.index = int32_t(entries.size());
        entry.path = listPath;
        entry.status = NoStatus;
        entries.push_back(std::move(entry));
    }
}

void SyncUploadSessionImpl::uploadAssetInQueueAt(int32_t index) {
    const Entry& entry = entries[size_t(index)];
    const SyncServer server = SyncServer::current();
    Net::HttpRequest bridge = server.request(Net::HttpMethod::Post, "/api/v1/app/asset/bridge");
    bridge.form = {{"name", FileSystem::normalizeUTF8(SyncFolder::leaf(entry.path))},
                   {"checksum", std::to_string(entry.checksum)},
                   {"size", std::to_string(entry.size)},
                   {"snapshot", entry.snapshot},
                   {"path", entry.path}};
    // The follow-up upload is sent from the bridge's own thread with what is copied here.
    SyncClient().sendAsync(std::move(bridge), [results = results, folder = folder, server, index,
                                               snapshot = entry.snapshot, path = entry.path](Net::HttpResponse answer) {
        if (answer.succeeded()) {
            results->entries.put({index, int32_t(answer.status)});
            return;
        }
        // The pool is closing (the program ends): nothing more is sent.
        if (answer.error == "cancelled") {
            results->entries.put({index, NoStatus});
            return;
        }
        const auto file = std::make_shared<OpenFile>(openListed(*folder, path));
        struct stat info {};
        if (file->fd < 0 || ::fstat(file->fd, &info) != 0) {
            Logger::warn("SyncUploadSessionImpl::update() -> file not uploaded, not readable below the project's "
                         "folder : {}",
                         path);
            results->entries.put({index, NoStatus});
            return;
        }
        Net::HttpRequest upload = server.transfer(Net::HttpMethod::Post, "/api/v1/app/asset/upload");
        Net::HttpFormPart part;
        part.name = "file";
        part.fileName = FileSystem::urlEncode(path);
        part.size = int64_t(info.st_size);
        auto offset = std::make_shared<int64_t>(0);
        part.read = [file, offset, size = part.size](char* buffer, size_t capacity) -> int64_t {
            const size_t wanted = size_t(std::min<int64_t>(int64_t(capacity), size - *offset));
            if (wanted == 0) {
                return 0;
            }
            const ssize_t n = ::pread(file->fd, buffer, wanted, off_t(*offset));
            if (n <= 0) {
                return -1; // the file shrank while it was sent
            }
            *offset += n;
            return n;
        };
        upload.multipart = {{"snapshot", snapshot, "", nullptr, 0}, {"path", path, "", nullptr, 0}, std::move(part)};
        SyncClient().sendAsync(std::move(upload), [results, index](Net::HttpResponse response) {
            results->entries.put({index, response.transferred() ? int32_t(response.status) : NoStatus});
        });
    });
}

bool SyncUploadSessionImpl::update() {
    takeResults();
    if (state_ == Failed || state_ == Finished) {
        return true;
    }
    if (state_ != Running) {
        return false;
    }
    if (step == 0) {
        step = 1;
        processProjectSubmit();
    }
    if (!submitted) {
        return false;
    }
    if (step == 1) {
        step = 2;
        buildEntries();
    }
    pending = done = 0;
    for (const Entry& entry : entries) {
        pending += entry.status == 0;
        done += entry.status > 0 || entry.status == NoStatus;
    }
    if (pending == 0) {
        // The next four not yet sent: entries refused before sending are done already.
        int32_t sent = 0;
        for (Entry& entry : entries) {
            if (sent == kBatch) {
                break;
            }
            if (entry.status == -1) {
                entry.status = 0;
                ++sent;
                uploadAssetInQueueAt(entry.index);
            }
        }
        pending = sent;
    }
    if (done == int32_t(entries.size())) {
        finished = true;
        state_ = Finished;
        return true;
    }
    return false;
}

} // namespace Tulm::Studio::IntegrationUI
