#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace Tulm::Studio::IntegrationUI {

class DocumentableFormatBase;
class DocumentableValue;

// One schema-driven document: the format tree built from its schema and the value tree of its content. A holder
// made from a template borrows the template's format and owns its value. Texts from outside (schemas, documents)
// that do not parse leave the holder as it was, with a log line. Main thread only.
class DocumentHolder {
public:
    static constexpr uint32_t kBorrowedFormat = 0x1;

    DocumentHolder();
    ~DocumentHolder();
    DocumentHolder(const DocumentHolder&) = delete;
    DocumentHolder& operator=(const DocumentHolder&) = delete;

    // Drops the value and builds a new format; a schema that is not an object leaves no format.
    void setFormat(const nlohmann::ordered_json& schema);
    // False, with the holder unchanged, when the text does not parse.
    bool loadFormat(std::istream& in);
    bool loadFormat(const std::string& text);
    DocumentHolder* loadTemplate(const char* bytes, size_t length);
    // Shares `other`'s format (which must outlive this holder) and copies its value.
    DocumentHolder* borrow(const DocumentHolder& other);
    // A new holder that borrows the template's format and copies its value; null without a template.
    static std::unique_ptr<DocumentHolder> fromTemplate(const DocumentHolder* holder);

    // A new root format (the caller owns it), or null when the text does not parse or is not an object.
    static DocumentableFormatBase* makeFormat(const std::string& text);
    static DocumentableFormatBase* makeFormat(const char* bytes, size_t length);
    static DocumentableFormatBase* makeFormat(std::istream& in);

    DocumentHolder* fromJson(const nlohmann::json& document);
    // Leaves the value as it was when the text does not parse.
    DocumentHolder* fromJsonText(const std::string& text);
    DocumentHolder* fromJsonText(const char* bytes, size_t length);
    DocumentHolder* fromJsonText(std::istream& in);
    DocumentHolder* resetValue();

    bool render();
    bool toJson(nlohmann::json& target) const;
    bool toJson(nlohmann::ordered_json& target) const;

    bool borrowed() const { return (flags & kBorrowedFormat) != 0; }

    DocumentableFormatBase* format = nullptr;
    DocumentableValue* value = nullptr;
    uint32_t flags = 0;

private:
    void freeValue();
    void freeFormat();
    template <typename... Source> DocumentHolder* documentFrom(Source&&... source);
};

} // namespace Tulm::Studio::IntegrationUI
