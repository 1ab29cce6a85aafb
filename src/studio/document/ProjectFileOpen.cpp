// Opening a project file without holding it whole: a first pass parses the document without the records of the
// layers' items (its skeleton, with a placeholder for each "items" list), and while the records read from the
// skeleton, a second pass on a thread of its own parses the item records and hands them over in the file's
// order, each let go once read. The readers see the same records in the same order as from a whole document.
#include "studio/document/ProjectFile.h"

#include "studio/document/Project.h"
#include "studio/document/Provider.h"
#include "studio/document/detail/ItemRecordFeed.h"
#include "studio/document/detail/ProjectDocumentPasses.h"

#include "Tulm/Core/Crc32.h"
#include "Tulm/Core/JsonNesting.h"
#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <istream>
#include <mutex>
#include <streambuf>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

using nlohmann::json;

// The file read from the text's start through pread, so that both passes can share one descriptor, and with it
// the file that was opened even when the path is replaced in between.
class PreadBuffer final : public std::streambuf {
public:
    PreadBuffer(int fd, bool sumCrc, off_t start) : fd(fd), sumCrc(sumCrc), buffer(size_t(1) << 20), offset(start) {}

    bool failed() const { return readError != 0; }
    int error() const { return readError; }
    uint32_t crc() const { return sum; }

protected:
    int_type underflow() override {
        ssize_t got = 0;
        do {
            got = ::pread(fd, buffer.data(), buffer.size(), offset);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            readError = got < 0 ? errno : 0;
            return traits_type::eof();
        }
        offset += got;
        if (sumCrc) {
            sum = Tulm::crc32(sum, buffer.data(), static_cast<uint64_t>(got));
        }
        setg(buffer.data(), buffer.data(), buffer.data() + got);
        return traits_type::to_int_type(buffer[0]);
    }

private:
    int fd;
    bool sumCrc;
    std::vector<char> buffer;
    off_t offset;
    uint32_t sum = 0;
    int readError = 0;
};

using TaggedRecord = std::pair<uint64_t, json>;
using RecordBatch = std::vector<TaggedRecord>;

// The second pass: a thread parses the item records into batches, a few ahead of the reader.
class ItemStream final : public ItemRecordFeed {
public:
    ItemStream(int fd, off_t from, std::vector<size_t> counts) : fd(fd), from(from), counts(std::move(counts)) {}
    ~ItemStream() override { stop(); }

    void start() {
        worker = std::thread([this] { produce(); });
    }

    size_t count(uint64_t list) const override { return list < counts.size() ? counts[list] : 0; }

    bool next(uint64_t list, json& record) override {
        for (;;) {
            if (cursor == current.size() && !takeBatch()) {
                return false;
            }
            TaggedRecord& entry = current[cursor];
            if (entry.first > list) {
                return false;
            }
            ++cursor;
            if (entry.first == list) {
                record = std::move(entry.second);
                return true;
            }
        }
    }

    // Waits for the parse to end: true when it went through the whole file. Records nobody asked for (of a layer
    // the reader passed over) are let go, so that the parse never waits for a reader that is done.
    bool finish() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            draining = true;
            ready.clear();
        }
        changed.notify_all();
        if (worker.joinable()) {
            worker.join();
        }
        return parsedWhole;
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (worker.joinable()) {
            worker.join();
        }
    }

private:
    static constexpr size_t BatchSize = 256;
    static constexpr size_t BatchesAhead = 16;

    static bool emitRecord(void* target, uint64_t list, json&& record) {
        auto* self = static_cast<ItemStream*>(target);
        self->filling.emplace_back(list, std::move(record));
        return self->filling.size() < BatchSize || self->hand();
    }

    // The batch being filled goes to the reader; false when the reader is gone.
    bool hand() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return stopping || draining || ready.size() < BatchesAhead; });
        if (stopping) {
            return false;
        }
        if (draining) {
            filling.clear();
            return true;
        }
        ready.push_back(std::move(filling));
        filling = RecordBatch();
        filling.reserve(BatchSize);
        lock.unlock();
        changed.notify_all();
        return true;
    }

    void produce() {
        bool whole = false;
        try {
            PreadBuffer buffer(fd, false, from);
            std::istream in(&buffer);
            filling.reserve(BatchSize);
            whole = ProjectPasses::parseItemRecords(in, &ItemStream::emitRecord, this) && !buffer.failed() &&
                    (filling.empty() || hand());
        } catch (...) {
            whole = false;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            parsedWhole = whole;
            done = true;
        }
        changed.notify_all();
    }

    bool takeBatch() {
        RecordBatch spent = std::move(current);
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return done || !ready.empty(); });
            if (ready.empty()) {
                return false;
            }
            current = std::move(ready.front());
            ready.pop_front();
        }
        changed.notify_all();
        cursor = 0;
        return !current.empty();
    }

    int fd;
    off_t from; // where the text begins
    std::vector<size_t> counts;
    std::thread worker;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<RecordBatch> ready;
    RecordBatch filling; // the worker's own
    RecordBatch current; // the reader's own
    size_t cursor = 0;
    bool stopping = false;
    bool draining = false;
    bool done = false;
    bool parsedWhole = false;
};

struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The text from `start` on in the open regular file; `source` names the file in the lines.
ProjectPointer readOpened(int fd, off_t start, const std::string& path, const std::string& source,
                          Tulm::Context* context, uint32_t* checksum) {
    json document;
    ProjectPasses::Skeleton skeleton;
    skeleton.document = &document;
    PreadBuffer buffer(fd, true, start);
    bool parsed = false;
    try {
        std::istream in(&buffer);
        parsed = ProjectPasses::parseSkeleton(in, skeleton);
    } catch (const std::exception& error) {
        Tulm::Logger::fatal("ProjectFile::open() -> parse stopped : {}, {}", source, error.what());
        return nullptr;
    }
    if (buffer.failed()) {
        Tulm::Logger::fatal("ProjectFile::open() -> read failed : {}, {}", source, std::strerror(buffer.error()));
        return nullptr;
    }
    if (skeleton.tooDeep) {
        Tulm::Logger::fatal("ProjectFile::open() -> nested deeper than {} levels : {}", Tulm::MaxJsonNesting, source);
        return nullptr;
    }
    if (!parsed) {
        Tulm::Logger::fatal("ProjectFile::open() -> not a JSON document : {}", source);
        return nullptr;
    }

    ItemStream items(fd, start, std::move(skeleton.counts));
    items.start();
    ProjectPointer project(new Project());
    project->context = context;
    project->filePath = path;
    Provider provider;
    provider.setProject(project.get(), Provider::Load);
    provider.itemFeed = &items;
    const bool read = ProjectFile::deserialize(*project, document, provider);
    provider.itemFeed = nullptr;
    if (!read) {
        items.stop();
        Tulm::Logger::fatal("ProjectFile::open() -> invalid format : {}", source);
        return nullptr;
    }
    // What follows the last item record must parse too: a file that is not JSON does not open.
    if (!items.finish()) {
        Tulm::Logger::fatal("ProjectFile::open() -> not a JSON document : {}", source);
        return nullptr;
    }
    if (checksum) {
        *checksum = buffer.crc();
    }
    return project;
}

} // namespace

ProjectPointer ProjectFile::open(const std::string& path, Tulm::Context* context, uint32_t* checksum) {
    // Without blocking: a FIFO at the path would wait for a writer. Only a regular file is read.
    FileCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Tulm::Logger::fatal("ProjectFile::open() -> not a readable file : {}, {}", path,
                            file.fd < 0 ? std::strerror(errno) : "not a regular file");
        return nullptr;
    }
    return readOpened(file.fd, 0, path, path, context, checksum);
}

ProjectPointer ProjectFile::openAt(int fd, int64_t start, const std::string& path, const std::string& source,
                                   Tulm::Context* context) {
    struct stat info {};
    if (fd < 0 || start < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Tulm::Logger::fatal("ProjectFile::openAt() -> not a readable file : {}", source);
        return nullptr;
    }
    return readOpened(fd, off_t(start), path, source, context, nullptr);
}

} // namespace Tulm::Studio::IntegrationUI
