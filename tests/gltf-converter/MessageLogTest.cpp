/*
 * Checks a log that sends each message to its active streams, and the routing of notices and debug
 * messages between the main and the suppressed log. Streams are known by the index AddStream
 * returns, and disabling one keeps it registered.
 */
#include "gltf-converter/MessageLog.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

using g2g::MessageLog;

namespace {

// Counts flushes, so that a test can tell that ending a message flushes every active stream.
class CountingBuffer : public std::stringbuf {
public:
    int flushes = 0;

protected:
    // Flushing an ostream ends up in its buffer's sync, which makes this the place to count.
    int sync() override {
        ++flushes;
        return std::stringbuf::sync();
    }
};

class FlagStream : public std::ostream {
public:
    // The base class is constructed before m_buffer, so just the buffer's address may be used
    // here.
    explicit FlagStream(bool* deleted) : std::ostream(&m_buffer), m_deleted(deleted) {}
    ~FlagStream() override { *m_deleted = true; }

private:
    std::stringbuf m_buffer;
    bool* m_deleted;
};

} // namespace

TEST(MessageLog, StreamsAreRegisteredOnceAndSwitchedByIndex) {
    MessageLog log;
    CountingBuffer firstBuffer, secondBuffer;
    std::ostream first(&firstBuffer), second(&secondBuffer);
    EXPECT_EQ(log.AddStream(first), 0);
    EXPECT_EQ(log.AddStream(second), 1);
    log.Write("a").Write("b").End();

    log.Disable(0);
    // Indices that belong to no stream, here 7 and -1, must be ignored.
    log.Disable(7);
    log.Enable(-1);
    log.Write("c").End();
    EXPECT_EQ(log.AddStream(first), 0); // registered already: only active again
    log.Write("d").End();
    log.Disable(1);
    log.Enable(1);
    // Enabling twice must not make "e" appear twice.
    log.Enable(1);
    log.Write("e").End();

    EXPECT_EQ(firstBuffer.str(), "ab\nd\ne\n");
    EXPECT_EQ(secondBuffer.str(), "ab\nc\nd\ne\n");
    // One flush per End while active: the first stream missed "c", the second missed none.
    EXPECT_EQ(firstBuffer.flushes, 3);
    EXPECT_EQ(secondBuffer.flushes, 4);
}

TEST(MessageLog, DeletesOnlyTheStreamsItOwns) {
    bool ownedDeleted = false, lentDeleted = false;
    {
        FlagStream lent(&lentDeleted);
        {
            MessageLog log;
            log.AddStream(std::make_unique<FlagStream>(&ownedDeleted));
            log.AddStream(lent);
            log.Write("x").End();
            EXPECT_FALSE(ownedDeleted);
        }
        EXPECT_TRUE(ownedDeleted);
        EXPECT_FALSE(lentDeleted);
    }
}

TEST(MessageLog, NoticesAndDebugMessagesFollowTheMainLevel) {
    // Static because the shared log still holds the stream after this test has disabled it.
    static std::ostringstream suppressed;
    const int index = MessageLog::Suppressed().AddStream(suppressed);
    const std::int32_t saved = MessageLog::Main().level;
    struct Case {
        std::int32_t level;
        const char* main;
        const char* suppressed;
    };
    // Level 4 is enough for debug messages and 3 for notices. A message below its level goes to
    // the suppressed log without its tag.
    const Case cases[] = {
        {5, "[[NOTICE]] n\n[[DEBUG]] d\n", ""},
        {4, "[[NOTICE]] n\n[[DEBUG]] d\n", ""},
        {3, "[[NOTICE]] n\n", "d\n"},
        {0, "", "n\nd\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        suppressed.str("");
        // A new capture per case clears the text left by the previous one.
        GltfTest::LogCapture main;
        MessageLog::Main().level = c.level;
        MessageLog::Notice("n");
        MessageLog::Debug("d");
        EXPECT_EQ(main.text(), c.main);
        EXPECT_EQ(suppressed.str(), c.suppressed);
    }
    MessageLog::Main().level = saved;
    MessageLog::Suppressed().Disable(index);
}
