/*
 * Ties a format tree, built from a JSON schema, to the value tree that the format makes, draws and
 * writes out. Each text loader parses into a local first and touches the holder only on success.
 * Changing the format drops the value, so `fromJson` or `resetValue` has to follow before `render`
 * can draw anything. Both trees are raw pointers freed here, except a borrowed format, which
 * `flags` marks as belonging to another holder.
 */
#include "studio/schema/DocumentHolder.h"

#include "Tulm/Core/Logger.h"
#include "studio/schema/DocumentableFormatBase.h"
#include "studio/schema/DocumentableValue.h"

#include <nlohmann/json.hpp>

#include <istream>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Parses without exceptions; a discarded result means the text was not JSON.
template <typename Json, typename... Source> bool parse(Json& out, const char* what, Source&&... source) {
    out = Json::parse(std::forward<Source>(source)..., nullptr, false, false);
    if (out.is_discarded()) {
        Logger::warn("DocumentHolder::{}() -> not a JSON text", what);
        return false;
    }
    return true;
}

DocumentableFormatBase* rootOf(const nlohmann::ordered_json& schema) {
    // A schema such as [1] parses but has no root format, so the result is null.
    return schema.is_object() ? DocumentableFormatBase::build("", schema) : nullptr;
}

template <typename... Source> DocumentableFormatBase* formatFrom(Source&&... source) {
    nlohmann::ordered_json schema;
    return parse(schema, "makeFormat", std::forward<Source>(source)...) ? rootOf(schema) : nullptr;
}

} // namespace

DocumentHolder::DocumentHolder() = default;

DocumentHolder::~DocumentHolder() {
    freeValue();
    freeFormat();
}

void DocumentHolder::freeValue() {
    delete value;
    // Reset because `value` is tested for null elsewhere and a second call must delete nothing.
    value = nullptr;
}

void DocumentHolder::freeFormat() {
    // The flag has to be read before it is cleared below, or a borrowed format would be deleted
    // under its owner.
    if (!borrowed()) {
        delete format;
    }
    format = nullptr;
    flags &= ~kBorrowedFormat;
}

// The ordered JSON type keeps the schema's members in the order of the text, where plain `json`
// sorts them by key.
void DocumentHolder::setFormat(const nlohmann::ordered_json& schema) {
    freeFormat();
    freeValue();
    format = rootOf(schema);
}

bool DocumentHolder::loadFormat(std::istream& in) {
    nlohmann::ordered_json schema;
    if (!parse(schema, "loadFormat", in)) {
        return false;
    }
    setFormat(schema);
    return true;
}

bool DocumentHolder::loadFormat(const std::string& text) {
    nlohmann::ordered_json schema;
    if (!parse(schema, "loadFormat", text)) {
        return false;
    }
    setFormat(schema);
    return true;
}

DocumentHolder* DocumentHolder::loadTemplate(const char* bytes, size_t length) {
    nlohmann::ordered_json schema;
    if (parse(schema, "loadTemplate", bytes, bytes + length)) {
        // Returns this holder either way, so a failed parse shows only in the log and in the
        // unchanged format.
        setFormat(schema);
    }
    return this;
}

DocumentHolder* DocumentHolder::borrow(const DocumentHolder& other) {
    // Must run before the borrowed flag is set; otherwise a format owned until now would be
    // skipped and leaked.
    freeFormat();
    freeValue();
    format = other.format;
    flags |= kBorrowedFormat;
    if (other.value) {
        // A copy, so edits here do not reach the template.
        value = other.value->clone().release();
    }
    return this;
}

std::unique_ptr<DocumentHolder> DocumentHolder::fromTemplate(const DocumentHolder* holder) {
    if (!holder) {
        return nullptr;
    }
    auto made = std::make_unique<DocumentHolder>();
    made->borrow(*holder);
    return made;
}

template <typename... Source> DocumentHolder* DocumentHolder::documentFrom(Source&&... source) {
    nlohmann::json document;
    return parse(document, "fromJsonText", std::forward<Source>(source)...) ? fromJson(document) : this;
}

DocumentableFormatBase* DocumentHolder::makeFormat(const std::string& text) {
    return formatFrom(text);
}

DocumentableFormatBase* DocumentHolder::makeFormat(const char* bytes, size_t length) {
    return formatFrom(bytes, bytes + length);
}

DocumentableFormatBase* DocumentHolder::makeFormat(std::istream& in) {
    return formatFrom(in);
}

DocumentHolder* DocumentHolder::fromJson(const nlohmann::json& document) {
    // The old value goes even when there is no format to make a new one; the value is then null.
    freeValue();
    if (format) {
        value = format->makeValue(&document).release();
    }
    return this;
}

DocumentHolder* DocumentHolder::fromJsonText(const std::string& text) {
    return documentFrom(text);
}

DocumentHolder* DocumentHolder::fromJsonText(const char* bytes, size_t length) {
    return documentFrom(bytes, bytes + length);
}

DocumentHolder* DocumentHolder::fromJsonText(std::istream& in) {
    return documentFrom(in);
}

DocumentHolder* DocumentHolder::resetValue() {
    freeValue();
    if (format) {
        // A null pointer asks for the defaults, which differs from passing a JSON null: an array
        // format gives its default items for the first and an empty list for the second.
        value = format->makeValue(nullptr).release();
    }
    return this;
}

bool DocumentHolder::render() {
    return format && value && format->renderEditable(value);
}

bool DocumentHolder::toJson(nlohmann::json& target) const {
    // Unlike `render`, this passes a null value on; an array format then adds nothing.
    return format && format->toJson(target, value);
}

bool DocumentHolder::toJson(nlohmann::ordered_json& target) const {
    return format && format->toJson(target, value);
}

} // namespace Tulm::Studio::IntegrationUI
