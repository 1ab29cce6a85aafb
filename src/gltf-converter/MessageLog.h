#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string_view>
#include <vector>

namespace g2g {

// The converter's message log. A message is written in bits to every active stream and ended with End(),
// which writes a line break and flushes. A log with no active stream drops everything, which is how the editor
// runs the converter. Warnings go to Main() whatever its level; notices (level 3) and debug messages (level 4) go
// there with their prefix only when its level admits them, otherwise without prefix to Suppressed().
//
// Process-wide and unguarded, like the rest of the converter: one conversion at a time, on one thread.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // Created on first use, destroyed at exit (deleting the streams it owns).
    static MessageLog& Main();
    // The second instance, for notices and debug messages that Main()'s level does not admit.
    static MessageLog& Suppressed();

    static void Notice(std::string_view text);
    static void Debug(std::string_view text);

    // Registers the stream and makes it active; a stream registered already only becomes active again. Answers
    // its registration index. The first form leaves the stream to the caller, which must keep it alive while it
    // is registered; the second hands it to the log.
    int AddStream(std::ostream& stream);
    int AddStream(std::unique_ptr<std::ostream> stream);
    // Indices beyond the registered streams are ignored.
    void Enable(int index);
    void Disable(int index);

    MessageLog& Write(std::string_view text);
    // Compact JSON, non-ASCII characters as UTF-8; a value nested too deeply to dump safely is written as a note.
    MessageLog& WriteJson(const nlohmann::json& value);
    void End();

    std::int32_t level = 5;

private:
    struct Registration {
        std::ostream* stream = nullptr;
        std::unique_ptr<std::ostream> owned;
    };

    int registerStream(std::ostream* stream);

    std::vector<Registration> m_registered;
    std::vector<std::ostream*> m_active;
};

} // namespace g2g
