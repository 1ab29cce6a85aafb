// The workers that check and parse a project file's records: batches come back in the order they were given,
// whatever worker finished first, a batch that does not parse ends the stream there, and a giver held back by a
// full pipeline is let go when it stops. Without any worker the giver does the work itself.
#include "studio/document/detail/RecordPipeline.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

using namespace Tulm::Studio::IntegrationUI;

namespace {

// Batch b holds records b * 10 to b * 10 + 9, each `{"n": <number>}` of list b / 4; `bad` spoils one record.
RecordTexts batchOf(int b, int bad = -1) {
    RecordTexts texts;
    for (int r = 0; r < 10; ++r) {
        const int n = b * 10 + r;
        const std::string record = n == bad ? "{\"n\": 01}" : "{\"n\": " + std::to_string(n) + "}";
        texts.add(uint64_t(b / 4), record.data(), record.size());
    }
    return texts;
}

} // namespace

TEST(RecordPipeline, ParsedBatchesComeInTheirOrder) {
    for (size_t workers : {0, 1, 3}) {
        for (int bad : {-1, 377}) {
            RecordPipeline pipeline(RecordPipeline::Work::Parse, workers, 3);
            bool allGiven = true;
            std::thread giver([&] {
                for (int b = 0; b < 60 && allGiven; ++b) {
                    RecordTexts batch = batchOf(b, bad);
                    allGiven = pipeline.give(batch) && batch.spans.empty();
                }
                pipeline.close(allGiven);
            });
            RecordPipeline::Records records;
            int expected = 0;
            while (pipeline.take(records)) {
                for (const auto& [list, record] : records) {
                    EXPECT_EQ(list, uint64_t(expected / 40)) << workers;
                    EXPECT_EQ(record["n"], expected) << workers;
                    ++expected;
                }
            }
            giver.join();
            if (bad < 0) {
                EXPECT_EQ(expected, 600) << workers;
                EXPECT_TRUE(allGiven) << workers;
            } else {
                EXPECT_EQ(expected, bad / 10 * 10) << workers << ": the stream ends before the batch that fails";
            }
        }
    }
}

TEST(RecordPipeline, ChecksEveryRecord) {
    for (size_t workers : {0, 2}) {
        for (int bad : {-1, 0, 599}) {
            RecordPipeline pipeline(RecordPipeline::Work::Check, workers, 4);
            bool given = true;
            for (int b = 0; b < 60 && given; ++b) {
                RecordTexts batch = batchOf(b, bad);
                given = pipeline.give(batch);
            }
            pipeline.close(given);
            EXPECT_EQ(pipeline.checked(), bad < 0) << workers << ", " << bad;
        }
    }
}

TEST(RecordPipeline, AGiverHeldBackIsLetGoWhenItStops) {
    RecordPipeline pipeline(RecordPipeline::Work::Parse, 2, 2);
    bool given = true;
    std::thread giver([&] {
        for (int b = 0; b < 100 && given; ++b) {
            RecordTexts batch = batchOf(b);
            given = pipeline.give(batch);
        }
    });
    RecordPipeline::Records records;
    ASSERT_TRUE(pipeline.take(records));
    pipeline.stop();
    giver.join();
    EXPECT_FALSE(given);
    EXPECT_FALSE(pipeline.take(records));
}
