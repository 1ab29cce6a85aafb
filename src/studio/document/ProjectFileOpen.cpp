// Opening a project file without holding it whole. A first pass cuts the text into its item records (the elements
// of the layers' "items" lists) and the rest: worker threads check each record's text, a block of the file in
// memory, for one JSON value, and the rest is parsed as the document's skeleton, with a placeholder for each
// "items" list. While the records read from the skeleton, a second pass cuts the text again and the workers parse
// the records, handed over in the file's order and let go once read. The readers see the same records in the same
// order as from a whole document. Whatever the cut cannot take through (a file that is not JSON, or nests too
// deep) is judged by parsing the whole text as before, which gives the same answer and says why.
#include "studio/document/ProjectFile.h"

#include "studio/document/Project.h"
#include "studio/document/Provider.h"
#include "studio/document/detail/BlockText.h"
#include "studio/document/detail/ItemRecordFeed.h"
#include "studio/document/detail/ProjectDocumentPasses.h"
#include "studio/document/detail/ProjectTextSplit.h"
#include "studio/document/detail/RecordPipeline.h"

#include "Tulm/Core/Crc32.h"
#include "Tulm/Core/JsonNesting.h"
#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <istream>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

using nlohmann::json;
using Records = RecordPipeline::Records;

constexpr size_t BatchSize = 128;
constexpr size_t BatchBytes = size_t(1) << 20;
constexpr size_t BatchesAhead = 16;

// The file from the text's start through a stream for the whole-text parse, read through pread so that it shares
// the descriptor.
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

// Gathers the records the cut hands over into batches for the workers.
struct Batcher {
    RecordPipeline& pipeline;
    RecordTexts batch;

    static bool take(void* target, uint64_t list, const char* text, size_t size) {
        auto* self = static_cast<Batcher*>(target);
        self->batch.add(list, text, size);
        const bool full = self->batch.spans.size() >= BatchSize || self->batch.text.size() >= BatchBytes;
        return !full || self->pipeline.give(self->batch);
    }

    bool flush() { return batch.spans.empty() || pipeline.give(batch); }
};

// The first pass through the cut: false whenever any piece does not go through, and the whole text is then judged
// by its parse. The CRC-32 is of every byte of the text, from `start` on.
bool cutSkeleton(int fd, off_t start, size_t workers, ProjectPasses::Skeleton& skeleton, uint32_t& crc) {
    BlockText text(fd, true, start);
    std::string rest;
    ProjectTextSplit::Cut cut;
    cut.rest = &rest;
    try {
        RecordPipeline checks(RecordPipeline::Work::Check, workers, BatchesAhead);
        Batcher batcher{checks, {}};
        const bool whole = ProjectTextSplit::cut(text, cut, &Batcher::take, &batcher) && batcher.flush();
        checks.close(whole);
        if (!whole || !checks.checked()) {
            return false;
        }
        checks.stop();
        if (!ProjectPasses::parseSkeleton(rest, skeleton) || skeleton.counts.size() != cut.counts.size()) {
            return false;
        }
    } catch (...) {
        return false;
    }
    skeleton.counts = std::move(cut.counts);
    crc = text.crc();
    return true;
}

// The second pass: the records of the "items" lists as the reader asks for them, parsed a few batches ahead.
class ItemStream final : public ItemRecordFeed {
public:
    ItemStream(int fd, off_t from, std::vector<size_t> counts, size_t workers)
        : fd(fd), from(from), counts(std::move(counts)), pipeline(RecordPipeline::Work::Parse, workers, BatchesAhead) {}
    ~ItemStream() override { stop(); }

    // The records cut from the text and parsed by the workers.
    void start() {
        producer = std::thread([this] { cutRecords(); });
    }
    // The records from the whole text's parse, when the cut did not go through.
    void startParse() {
        producer = std::thread([this] { parseRecords(); });
    }

    size_t count(uint64_t list) const override { return list < counts.size() ? counts[list] : 0; }

    const json* next(uint64_t list) override {
        for (;;) {
            if (cursor == current.size()) {
                cursor = 0;
                if (!pipeline.take(current)) {
                    return nullptr;
                }
                continue;
            }
            auto& entry = current[cursor];
            if (entry.first > list) {
                return nullptr;
            }
            ++cursor;
            if (entry.first == list) {
                return &entry.second;
            }
        }
    }

    // Records nobody asked for (of a layer the reader passed over) are let go: the first pass has judged the
    // whole text already.
    void stop() {
        pipeline.stop();
        if (producer.joinable()) {
            producer.join();
        }
    }

private:
    void cutRecords() {
        bool whole = false;
        try {
            BlockText text(fd, false, from);
            ProjectTextSplit::Cut cut;
            Batcher batcher{pipeline, {}};
            whole = ProjectTextSplit::cut(text, cut, &Batcher::take, &batcher) && batcher.flush();
        } catch (...) {
            whole = false;
        }
        pipeline.close(whole);
    }

    static bool emitRecord(void* target, uint64_t list, json&& record) {
        auto* self = static_cast<ItemStream*>(target);
        self->filling.emplace_back(list, std::move(record));
        if (self->filling.size() < BatchSize) {
            return true;
        }
        Records full = std::move(self->filling);
        self->filling = Records();
        self->filling.reserve(BatchSize);
        return self->pipeline.give(std::move(full));
    }

    void parseRecords() {
        bool whole = false;
        try {
            PreadBuffer buffer(fd, false, from);
            std::istream in(&buffer);
            filling.reserve(BatchSize);
            whole = ProjectPasses::parseItemRecords(in, &ItemStream::emitRecord, this) && !buffer.failed() &&
                    (filling.empty() || pipeline.give(std::move(filling)));
        } catch (...) {
            whole = false;
        }
        pipeline.close(whole);
    }

    int fd;
    off_t from; // where the text begins
    std::vector<size_t> counts;
    RecordPipeline pipeline;
    std::thread producer;
    Records filling; // the whole-text parse's own
    Records current; // the reader's own
    size_t cursor = 0;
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
    const size_t workers = RecordPipeline::defaultWorkers();
    uint32_t crc = 0;
    const bool cut = cutSkeleton(fd, start, workers, skeleton, crc);
    if (!cut) {
        Tulm::Logger::debug("ProjectFile::open() -> the cut did not go through, the whole text is parsed : {}", source);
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
            Tulm::Logger::fatal("ProjectFile::open() -> nested deeper than {} levels : {}", Tulm::MaxJsonNesting,
                                source);
            return nullptr;
        }
        if (!parsed) {
            Tulm::Logger::fatal("ProjectFile::open() -> not a JSON document : {}", source);
            return nullptr;
        }
        crc = buffer.crc();
    }

    ItemStream items(fd, start, std::move(skeleton.counts), cut ? workers : 0);
    cut ? items.start() : items.startParse();
    ProjectPointer project(new Project());
    project->context = context;
    project->filePath = path;
    Provider provider;
    provider.setProject(project.get(), Provider::Load);
    provider.itemFeed = &items;
    const bool read = ProjectFile::deserialize(*project, document, provider);
    provider.itemFeed = nullptr;
    items.stop();
    if (!read) {
        Tulm::Logger::fatal("ProjectFile::open() -> invalid format : {}", source);
        return nullptr;
    }
    if (checksum) {
        *checksum = crc;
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
