#pragma once

#include <cstddef>

namespace Tulm::Studio::IntegrationUI {

// Numbers the editor shows and reads are in the C locale whatever the user's locale is (a dot, never a comma),
// so that texts copied between fields, files and machines mean the same number.

// Formats with printf rules under the C locale; answers what snprintf answers.
int FormatNumbers(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Reads a whole number text (surrounding blanks allowed) under the C locale; false when it is not one.
bool ParseNumber(const char* text, double* value);

// Makes the C locale the calling thread's locale while it lives, for library widgets that format and parse with
// the thread's locale (ImGui's number fields).
class CNumericScope {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    void* previous;
};

} // namespace Tulm::Studio::IntegrationUI
