// A seeded random mutator over real project files (the carried template and a project of every item kind, as
// the program writes them): structural edits of the JSON (values of other types, keys dropped, elements
// duplicated or moved, references pointed elsewhere) and byte edits of the text. Every input goes through the
// fuzz target, which reads it and round-trips what reads. Runs for about 20 seconds; VELMORA_FUZZ_SECONDS and
// VELMORA_FUZZ_SEED change the budget and the seed.
#include "ProjectFileFuzzTarget.h"
#include "ProjectFileTestSupport.h"
#include "ScratchFolder.h"

#include "EmbeddedResources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <random>
#include <unistd.h>

using namespace ProjectFileTest;

namespace {

class Mutator {
public:
    explicit Mutator(uint64_t seed) : random(seed) {}

    std::string mutate(const json& seed) {
        json document = seed;
        const int edits = 1 + int(random() % 4);
        for (int i = 0; i < edits; ++i) {
            editStructure(document);
        }
        std::string text = document.dump(random() % 2 ? -1 : 1);
        if (random() % 4 == 0) {
            editBytes(text);
        }
        return text;
    }

private:
    // Every value of the document with a way back to it.
    void collect(json& value, std::vector<json*>& out) {
        out.push_back(&value);
        if (value.is_structured()) {
            for (json& child : value) {
                collect(child, out);
            }
        }
    }

    json randomValue(const std::vector<json*>& values) {
        switch (random() % 14) {
        case 0:
            return nullptr;
        case 1:
            return bool(random() % 2);
        case 2:
            return int64_t(random() % 40) - 5;
        case 3:
            return std::numeric_limits<int64_t>::max();
        case 4:
            return -1e300;
        case 5:
            return 0.5;
        case 6:
            return "";
        case 7:
            return "AAAAAAAAAAAAAAAAAAAAAA==";
        case 8:
            return json::array();
        case 9:
            return json::object();
        case 10:
            return json::array({1, 2});
        case 11:
            return uuidToBase64(generateUuid());
        default: {
            // Another value of the same document: the strongest source of plausible references and records.
            const json* other = values[random() % values.size()];
            return *other;
        }
        }
    }

    void editStructure(json& document) {
        std::vector<json*> values;
        collect(document, values);
        json* target = values[random() % values.size()];
        switch (random() % 5) {
        case 0: // replace by a value of any type
            *target = randomValue(values);
            break;
        case 1: // drop a key or an element
            if (target->is_object() && !target->empty()) {
                auto it = target->begin();
                std::advance(it, random() % target->size());
                target->erase(it.key());
            } else if (target->is_array() && !target->empty()) {
                target->erase(target->begin() + long(random() % target->size()));
            }
            break;
        case 2: // duplicate an element
            if (target->is_array() && !target->empty()) {
                const json copy = (*target)[random() % target->size()];
                target->push_back(copy);
            }
            break;
        case 3: // a value from elsewhere under one of the keys records use
            if (target->is_object()) {
                static const char* keys[] = {"uuid",    "id",       "stage",    "stageGroup", "root",   "link.from",
                                             "link.to", "geometry", "itemType", "type",       "joints", "asset",
                                             "object",  "segments", "vertices", "layers",     "items",  "featureType"};
                (*target)[keys[random() % (sizeof keys / sizeof *keys)]] = randomValue(values);
            }
            break;
        default: // swap two elements of an array
            if (target->is_array() && target->size() > 1) {
                std::swap((*target)[random() % target->size()], (*target)[random() % target->size()]);
            }
            break;
        }
    }

    void editBytes(std::string& text) {
        if (text.empty()) {
            return;
        }
        const size_t at = random() % text.size();
        switch (random() % 3) {
        case 0:
            text[at] = char(random() % 256);
            break;
        case 1:
            text.erase(at, random() % 16);
            break;
        default:
            text.insert(at, text.substr(random() % text.size(), random() % 32));
            break;
        }
    }

    std::mt19937_64 random;
};

struct QuietLog : Tulm::Logger {
    void write(const char*) override {}
};

} // namespace

TEST(ProjectFileFuzz, MutatedProjectFilesNeverCrashOrCorrupt) {
    ScratchFolder folder;
    std::vector<json> seeds;
    {
        const auto bytes = Tulm::EmbeddedResources::find("templates/IndoorTemplate.vlproj");
        seeds.push_back(json::parse(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        ProjectPointer every = everyKindProject(folder.path());
        seeds.push_back(json::parse(ProjectFile::toText(*every)));
    }
    const char* seedText = std::getenv("VELMORA_FUZZ_SEED");
    const char* secondsText = std::getenv("VELMORA_FUZZ_SECONDS");
    const uint64_t seed = seedText ? std::strtoull(seedText, nullptr, 10) : 20240611;
    const double budget = secondsText ? std::atof(secondsText) : 20.0;
    Mutator mutator(seed);
    Tulm::Logger::install(new QuietLog());
    // ReferenceInfo's liveness test prints a line for every dead object it is asked about; not wanted here.
    std::fflush(stdout);
    const int savedOut = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    const auto start = std::chrono::steady_clock::now();
    size_t inputs = 0;
    for (; std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < budget; ++inputs) {
        for (const json& s : seeds) {
            const std::string text = mutator.mutate(s);
            projectFileFuzzOne(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        }
    }
    std::fflush(stdout);
    if (savedOut >= 0) {
        ::dup2(savedOut, STDOUT_FILENO);
        ::close(savedOut);
    }
    Tulm::Logger::install(new Tulm::Logger());
    std::fprintf(stderr, "ProjectFileFuzz: %zu rounds of %zu seeds, seed %llu\n", inputs, seeds.size(),
                 static_cast<unsigned long long>(seed));
    EXPECT_GT(inputs, 0u);
}
