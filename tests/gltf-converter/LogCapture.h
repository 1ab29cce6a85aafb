#pragma once

// Collects what the converter writes to its main message log while in scope.
#include "gltf-converter/MessageLog.h"

#include <sstream>
#include <string>
#include <vector>

namespace GltfTest {

class LogCapture {
public:
    LogCapture() {
        stream().str("");
        m_index = g2g::MessageLog::Main().AddStream(stream());
    }
    ~LogCapture() { g2g::MessageLog::Main().Disable(m_index); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const { return stream().str(); }

    // The first line of every message that begins with a "[[" tag, in order.
    std::vector<std::string> heads() const {
        std::vector<std::string> result;
        std::istringstream lines(text());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("[[", 0) == 0) {
                result.push_back(line);
            }
        }
        return result;
    }

private:
    // Lives as long as the process, so that the log never holds a dead stream.
    static std::ostringstream& stream() {
        static std::ostringstream s;
        return s;
    }

    int m_index = -1;
};

} // namespace GltfTest
