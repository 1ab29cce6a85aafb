/*
 * Builds a JSON document from text or a file while refusing containers nested deeper than
 * MaxDepth. Both entry points go through parseBounded, which hands the library's SAX events to a
 * builder. The builder writes each value straight into the root and keeps a stack of the
 * containers still open, so the top of the stack is where the next value belongs. Syntax errors
 * leave the parse as exceptions, while a depth stop ends it with a false result that parseBounded
 * turns into error 408.
 */
#include "gltf-converter/JsonReader.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <vector>

namespace g2g {

namespace {

using nlohmann::json;

// The JSON library's document builder with a depth limit: it stops the parse at the first container that would
// lie deeper than the limit.
class BoundedBuilder {
public:
    explicit BoundedBuilder(json& root) : m_root(root) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(json::number_integer_t v) { return put(v); }
    bool number_unsigned(json::number_unsigned_t v) { return put(v); }
    bool number_float(json::number_float_t v, const json::string_t&) { return put(v); }
    bool string(json::string_t& v) { return put(v); }
    bool binary(json::binary_t& v) { return put(std::move(v)); }

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& name) {
        // Creates the member as null, or finds the existing one when a key repeats, so the last
        // value for a duplicate key wins. The value event that follows fills it through m_member.
        m_member = &(*m_stack.back()->get_ptr<json::object_t*>())[name];
        return true;
    }

    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception& failure) {
        // Throwing here, rather than returning false, leaves a false parse result to mean the
        // depth stop.
        throw failure;
    }

    bool tooDeep() const { return m_tooDeep; }

private:
    template <class Value> json* place(Value&& value) {
        // With no container open, the value is the document itself, which may be a bare scalar.
        if (m_stack.empty()) {
            m_root = json(std::forward<Value>(value));
            return &m_root;
        }
        json& top = *m_stack.back();
        if (top.is_array()) {
            json::array_t& array = *top.get_ptr<json::array_t*>();
            array.emplace_back(std::forward<Value>(value));
            // This address stays good while the element is open on the stack, because its parent
            // array can only grow again after the element has been closed.
            return &array.back();
        }
        *m_member = json(std::forward<Value>(value));
        return m_member;
    }

    template <class Value> bool put(Value&& value) {
        place(std::forward<Value>(value));
        return true;
    }

    bool open(json::value_t type) {
        // Tested before the push: with 128 containers open, the 129th is refused. The outermost
        // container counts as the first level.
        if (m_stack.size() >= JsonReader::MaxDepth) {
            m_tooDeep = true;
            return false;
        }
        // A json made from a value_t is an empty container of that type, so the container is
        // already in its parent before its contents arrive.
        m_stack.push_back(place(type));
        return true;
    }

    bool close() {
        m_stack.pop_back();
        return true;
    }

    json& m_root;
    std::vector<json*> m_stack;
    json* m_member = nullptr;
    bool m_tooDeep = false;
};

template <class Input> json parseBounded(Input&& input) {
    json root;
    BoundedBuilder builder(root);
    const bool done = json::sax_parse(std::forward<Input>(input), &builder);
    if (!done && builder.tooDeep()) {
        throw json::out_of_range::create(
            408, "excessive nesting depth: more than " + std::to_string(JsonReader::MaxDepth) + " levels", nullptr);
    }
    return root;
}

} // namespace

json JsonReader::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw json::parse_error::create(101, 0, "cannot open file \"" + path + "\"", nullptr);
    }
    json root = parseBounded(in);
    if (in.bad()) {
        throw json::parse_error::create(101, 0, "cannot read file \"" + path + "\"", nullptr);
    }
    return root;
}

json JsonReader::Parse(std::string_view text) {
    return parseBounded(text);
}

} // namespace g2g
