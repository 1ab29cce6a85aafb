// The POI category table: building its name index from a category text, and one search, each beside its floor
// in the same run. The index build's floor is reading the same text into the search texts a scan needs; the
// search's floor is that scan (every search text searched for every occurrence, then the same ranking). The
// tables are the Korean and Japanese sections the program carries, repeated with fresh codes up to the size a
// full category table has (1,818 categories).
#include "studio/core/POICategoryTable.h"

#include "EmbeddedResources.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Tulm::Studio::IntegrationUI::POICategory;
using Tulm::Studio::IntegrationUI::POICategoryTable;

constexpr size_t kCategories = 1818;

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One section of the embedded text (0 Japanese, 1 Korean), its rows repeated with new codes (and display codes,
// so that every search text stays distinct) until the table holds kCategories categories.
std::string categoryText(int section) {
    const std::span<const uint8_t> package = Tulm::EmbeddedResources::find("poi/categories.pkg");
    uint32_t record[2] = {0, 0};
    std::memcpy(record, package.data() + package.size() - 16 + section * 8, sizeof record);
    std::istringstream in(std::string(reinterpret_cast<const char*>(package.data()) + record[0], record[1]));
    std::string header;
    std::getline(in, header);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, ',');) {
            fields.push_back(field);
        }
        if (fields.size() == 8 && !fields[4].empty()) {
            rows.push_back(std::move(fields));
        }
    }
    std::string text = header + "\n";
    for (size_t i = 0; i < kCategories; ++i) {
        std::vector<std::string> row = rows[i % rows.size()];
        if (i >= rows.size()) {
            row[0] = row[4] = std::to_string(1000000 + i);
        }
        for (size_t f = 0; f < row.size(); ++f) {
            text += (f ? "," : "") + row[f];
        }
        text += "\n";
    }
    return text;
}

// What a scan keeps: each row's search text (code text and the three names) and its code.
struct ScanRow {
    std::string text;
    int32_t code;
    bool bookmark;
};
std::vector<ScanRow> scanRows(const std::string& text) {
    std::vector<ScanRow> rows;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t start = 0;
        for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
            f.push_back(line.substr(start, comma - start));
        }
        f.push_back(line.substr(start));
        if (f.size() != 8 || f[4].empty()) {
            continue;
        }
        const int dp = std::stoi(f[4]);
        char code[16];
        std::snprintf(code, sizeof code, "%c%06d", dp < 0 ? '-' : '+', dp < 0 ? -dp : dp);
        rows.push_back({code + f[1] + f[2] + f[3], std::stoi(f[0]), f[7][0] == '1'});
    }
    return rows;
}

void scan(const std::vector<ScanRow>& rows, std::string_view query, std::vector<const ScanRow*>& out) {
    struct Hit {
        const ScanRow* row;
        int extra;
    };
    std::vector<Hit> hits;
    for (const ScanRow& row : rows) {
        int count = 0;
        for (size_t at = row.text.find(query); at != std::string::npos; at = row.text.find(query, at + 1)) {
            ++count;
        }
        if (count > 0) {
            hits.push_back({&row, count - 1});
        }
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.row->bookmark != b.row->bookmark) {
            return a.row->bookmark;
        }
        return a.extra != b.extra ? a.extra > b.extra : a.row->code < b.row->code;
    });
    out.clear();
    for (const Hit& hit : hits) {
        out.push_back(hit.row);
    }
}

void BM_IndexBuild(benchmark::State& state) {
    const std::string text = categoryText(static_cast<int>(state.range(0)));
    double ours = 0.0;
    double floor = 0.0;
    POICategoryTable table;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        table.clear();
        table.loadFromMemory(text.data(), text.size(), true);
        ours += seconds(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(scanRows(text));
        floor += seconds(start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["records"] = static_cast<double>(table.records.size());
    state.counters["keys"] = static_cast<double>(table.keyCount());
    state.counters["build_ms"] = 1e3 * ours / n;
    state.counters["ratio"] = floor > 0.0 ? ours / floor : 0.0;
}
BENCHMARK(BM_IndexBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state, int section, const char* query) {
    const std::string text = categoryText(section);
    POICategoryTable table;
    table.loadFromMemory(text.data(), text.size(), true);
    const std::vector<ScanRow> rows = scanRows(text);
    std::vector<POICategory*> found;
    std::vector<const ScanRow*> scanned;
    double ours = 0.0;
    double floor = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        table.search(query, found);
        ours += seconds(start);
        start = std::chrono::steady_clock::now();
        scan(rows, query, scanned);
        floor += seconds(start);
    }
    if (found.size() != scanned.size()) {
        state.SkipWithError("the index and the scan disagree");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["results"] = static_cast<double>(found.size());
    state.counters["search_us"] = 1e6 * ours / n;
    state.counters["scan_us"] = 1e6 * floor / n;
    state.counters["ratio"] = floor > 0.0 ? ours / floor : 0.0;
}
BENCHMARK_CAPTURE(BM_Search, ko_one_syllable, 1, "역");
BENCHMARK_CAPTURE(BM_Search, ko_word, 1, "화장실");
BENCHMARK_CAPTURE(BM_Search, ko_code_prefix, 1, "+01");
BENCHMARK_CAPTURE(BM_Search, ja_kana, 0, "ー");
BENCHMARK_CAPTURE(BM_Search, ja_word, 0, "駐車場");

} // namespace
