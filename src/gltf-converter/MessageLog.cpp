/*
 * Keeps a list of registered output streams and a second list of those now active, and sends each
 * piece of text to the active ones. Notice and Debug choose between two process-wide logs by
 * comparing their level with that of Main(). Registrations are not removed, so an index once
 * handed out stays valid while its stream is switched off and on.
 */
#include "gltf-converter/MessageLog.h"

#include "gltf-converter/JsonReader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ostream>
#include <utility>

namespace g2g {

namespace {

using nlohmann::json;

// Dumping recurses once per level, so a value built deeper than the reader allows is not dumped.
bool nestedTooDeeply(const json& value) {
    // An explicit stack, since recursion here would meet the very depth it is meant to detect. The
    // root counts as level 1 and only arrays and objects count: a container at MaxDepth passes,
    // one a level below it does not.
    std::vector<std::pair<const json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        // Copied out, because pop_back destroys the element.
        const auto [current, depth] = pending.back();
        pending.pop_back();
        if (!current->is_structured()) {
            continue;
        }
        if (depth > JsonReader::MaxDepth) {
            return true;
        }
        for (const json& child : *current) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return false;
}

// With the default level of 5, both level 3 and level 4 messages go to Main().
void leveled(std::int32_t level, std::string_view prefix, std::string_view text) {
    MessageLog& main = MessageLog::Main();
    if (main.level >= level) {
        main.Write(prefix).Write(text).End();
    } else {
        MessageLog::Suppressed().Write(text).End();
    }
}

} // namespace

MessageLog::MessageLog() = default;
MessageLog::~MessageLog() = default;

MessageLog& MessageLog::Main() {
    static MessageLog log;
    return log;
}

MessageLog& MessageLog::Suppressed() {
    static MessageLog log;
    return log;
}

void MessageLog::Notice(std::string_view text) {
    leveled(3, "[[NOTICE]] ", text);
}

void MessageLog::Debug(std::string_view text) {
    leveled(4, "[[DEBUG]] ", text);
}

int MessageLog::registerStream(std::ostream* stream) {
    const auto found = std::find_if(m_registered.begin(), m_registered.end(),
                                    [stream](const Registration& r) { return r.stream == stream; });
    // For a stream not yet known this equals the old size, which is the index the push_back below
    // gives it. It is computed first because push_back may invalidate the iterator.
    int index = static_cast<int>(found - m_registered.begin());
    if (found == m_registered.end()) {
        m_registered.push_back({stream, nullptr});
    }
    Enable(index);
    return index;
}

int MessageLog::AddStream(std::ostream& stream) {
    return registerStream(&stream);
}

int MessageLog::AddStream(std::unique_ptr<std::ostream> stream) {
    // The raw pointer is registered before ownership moves into the entry at that index.
    const int index = registerStream(stream.get());
    m_registered[index].owned = std::move(stream);
    return index;
}

void MessageLog::Enable(int index) {
    if (index < 0 || index >= static_cast<int>(m_registered.size())) {
        return;
    }
    std::ostream* stream = m_registered[index].stream;
    // A stream listed twice would receive every message twice.
    if (std::find(m_active.begin(), m_active.end(), stream) == m_active.end()) {
        m_active.push_back(stream);
    }
}

void MessageLog::Disable(int index) {
    if (index < 0 || index >= static_cast<int>(m_registered.size())) {
        return;
    }
    m_active.erase(std::remove(m_active.begin(), m_active.end(), m_registered[index].stream), m_active.end());
}

MessageLog& MessageLog::Write(std::string_view text) {
    for (std::ostream* stream : m_active) {
        *stream << text;
    }
    return *this;
}

MessageLog& MessageLog::WriteJson(const json& value) {
    // Spares the depth check and the dump when nobody would read the result.
    if (m_active.empty()) {
        return *this;
    }
    if (nestedTooDeeply(value)) {
        return Write("(value nested more than " + std::to_string(JsonReader::MaxDepth) + " levels deep)");
    }
    // A log line never fails a conversion: invalid UTF-8 in a caller's value is replaced, not thrown.
    return Write(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

void MessageLog::End() {
    for (std::ostream* stream : m_active) {
        *stream << std::endl;
    }
}

} // namespace g2g
