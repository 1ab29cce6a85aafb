/*
 * Reads a project's JSON text as parse events, so that the item records can be handled apart from
 * the rest of the document. The skeleton pass builds the document with a placeholder for each item
 * list and counts the list's records; the items pass builds one record at a time and hands it to
 * the caller's callback with its list number. ProjectSax tracks the position with a stack of
 * frames outside the records and a plain counter inside them, and passes values on to a
 * ValueBuilder. List numbers start at 0 and agree between the passes when both run over the same
 * text.
 */
#include "studio/document/detail/ProjectDocumentPasses.h"

#include "studio/document/detail/ProjectStructure.h"

#include "Tulm/Core/JsonNesting.h"

#include <nlohmann/json.hpp>

#include <istream>
#include <string>
#include <string_view>
#include <utility>

namespace Tulm::Studio::IntegrationUI::ProjectPasses {

namespace {

using nlohmann::json;

// A JSON value built from parse events, as nlohmann's own DOM parser builds it (a repeated key keeps its last
// value).
class ValueBuilder {
public:
    void value(json&& v) { place(std::move(v)); }
    void startObject() { open.push_back(place(json::object())); }
    void startArray() { open.push_back(place(json::array())); }
    // The closed container already sits in its parent, so just the pointer to it goes. Once the
    // outermost one is closed, the next value replaces the root, which lets one builder serve
    // record after record.
    void end() { open.pop_back(); }
    void key(const std::string& k) { pendingKey = k; }
    bool complete() const { return open.empty(); }
    json take() { return std::move(root); }

private:
    // Puts the value at the root, at the end of the open array or under the pending key, and
    // answers its address there. The addresses kept in open stay good because the innermost
    // container alone grows: an array gets its next element, which may move the earlier ones,
    // after the containers inside it have been closed.
    json* place(json&& v) {
        if (open.empty()) {
            root = std::move(v);
            return &root;
        }
        json& top = *open.back();
        if (top.is_array()) {
            auto& elements = top.get_ref<json::array_t&>();
            elements.push_back(std::move(v));
            return &elements.back();
        }
        json& slot = top.get_ref<json::object_t&>()[pendingKey];
        slot = std::move(v);
        return &slot;
    }

    json root;
    std::vector<json*> open;
    // One key is enough: place uses it for the very next value, before a nested object can bring
    // keys of its own.
    std::string pendingKey;
};

// Where the parse is in the document: the elements of stages[*].layers[*].items are the item records. Both passes
// follow the same rule over the same bytes, so they number the lists alike.
class ProjectSax final : public nlohmann::json_sax<json> {
public:
    enum Pass { Skeleton, Items };
    using Emit = TakeRecord;

    // The skeleton pass writes to the builder and does not call emit; the items pass calls emit
    // with target and does not touch the builder, which may then be null.
    ProjectSax(Pass pass, ValueBuilder* skeleton, Emit emit = nullptr, void* target = nullptr)
        : pass(pass), skeleton(skeleton), emit(emit), target(target) {}

    std::vector<size_t> counts; // records per list, in the skeleton pass
    bool tooDeep = false;

    bool null() override { return scalar(json(nullptr)); }
    bool boolean(bool v) override { return scalar(json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(json(v)); }
    bool string(string_t& v) override { return scalar(json(v)); }
    bool binary(binary_t& v) override { return scalar(json(v)); }

    bool start_object(std::size_t) override { return start(true); }
    bool end_object() override { return finish(); }
    bool start_array(std::size_t) override { return start(false); }
    bool end_array() override { return finish(); }

    bool key(string_t& k) override {
        if (inRecord > 0) {
            if (pass == Items) {
                record.key(k);
            }
            return true;
        }
        Frame& frame = frames.back();
        const char* lead = ProjectStructure::leadingKey(frame.role);
        // Overwritten by every key of the object, so it speaks for the value that follows this key
        // and no other.
        frame.keyMatches = lead && k == lead;
        if (pass == Skeleton) {
            skeleton->key(k);
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    using Role = ProjectStructure::Role;
    struct Frame {
        Role role;
        bool object;
        bool keyMatches;
    };

    Role childRole(bool object) const { return ProjectStructure::childRole(frames, object); }

    bool atRecord() const { return !frames.empty() && frames.back().role == Role::Items; }

    bool deeper() {
        // Frames and inRecord together are the containers open now, so exactly MaxJsonNesting may
        // be open at once and the next one stops the parse.
        if (frames.size() + inRecord >= Tulm::MaxJsonNesting) {
            tooDeep = true;
            return false;
        }
        return true;
    }

    bool scalar(json&& v) {
        if (inRecord > 0) {
            if (pass == Items) {
                record.value(std::move(v));
            }
            return true;
        }
        // A scalar directly in an item list is a record of its own: it is counted and emitted like
        // an object, which keeps the counts of both passes equal.
        if (atRecord()) {
            return recordDone(std::move(v));
        }
        if (pass == Skeleton) {
            skeleton->value(std::move(v));
        }
        return true;
    }

    bool start(bool object) {
        if (!deeper()) {
            return false;
        }
        if (inRecord > 0 || atRecord()) {
            ++inRecord;
            if (pass == Items) {
                object ? record.startObject() : record.startArray();
            }
            return true;
        }
        const Role role = childRole(object);
        if (role == Role::Items) {
            list = listCount++;
            if (pass == Skeleton) {
                // The placeholder is an empty binary value with the list number as its subtype,
                // the same number that indexes counts and goes to the callback. JSON text has no
                // binary values, so nothing parsed from it can be mistaken for one.
                skeleton->value(json::binary({}, list));
                counts.push_back(0);
            }
        } else if (pass == Skeleton) {
            object ? skeleton->startObject() : skeleton->startArray();
        }
        frames.push_back({role, object, false});
        return true;
    }

    bool finish() {
        if (inRecord > 0) {
            --inRecord;
            if (pass == Items) {
                record.end();
            }
            // For a record {"a":[1]} the counter goes 1, 2, 1, 0, and the record is done at 0. The
            // skeleton pass has built nothing and passes an empty value, which recordDone ignores.
            return inRecord > 0 || recordDone(pass == Items ? record.take() : json());
        }
        if (frames.empty()) {
            return false;
        }
        // The placeholder went in as a finished value, so the builder has no open container to
        // close for an item list.
        if (pass == Skeleton && frames.back().role != Role::Items) {
            skeleton->end();
        }
        frames.pop_back();
        return true;
    }

    bool recordDone(json&& v) {
        if (pass == Skeleton) {
            ++counts[list];
            return true;
        }
        // An answer of false from the callback stops the parse, and parseItemRecords then answers
        // false as well.
        return emit(target, list, std::move(v));
    }

    Pass pass;
    ValueBuilder* skeleton;
    Emit emit;
    void* target;
    std::vector<Frame> frames;
    size_t inRecord = 0; // containers open inside the current record
    ValueBuilder record;
    // Number of the list opened last. One is enough because item lists do not nest: whatever opens
    // inside one belongs to a record.
    uint64_t list = 0;
    uint64_t listCount = 0;
};

} // namespace

// Counts and tooDeep are filled in even when the parse fails, so the caller can tell excess
// nesting from text that is not JSON. A partly built document is dropped and null is given
// instead.
bool parseSkeleton(std::istream& in, Skeleton& out) {
    ValueBuilder builder;
    ProjectSax sax(ProjectSax::Skeleton, &builder);
    const bool parsed = json::sax_parse(in, &sax);
    out.counts = std::move(sax.counts);
    out.tooDeep = sax.tooDeep;
    if (out.document) {
        *out.document = parsed ? builder.take() : json();
    }
    return parsed;
}

bool parseSkeleton(std::string_view text, Skeleton& out) {
    ValueBuilder builder;
    ProjectSax sax(ProjectSax::Skeleton, &builder);
    const bool parsed = json::sax_parse(text.begin(), text.end(), &sax);
    out.counts = std::move(sax.counts);
    out.tooDeep = sax.tooDeep;
    if (out.document) {
        *out.document = parsed ? builder.take() : json();
    }
    return parsed;
}

// Records handed over before a failure are not taken back, so the sequence is known to be whole
// only once this answers true.
bool parseItemRecords(std::istream& in, TakeRecord take, void* target) {
    ProjectSax sax(ProjectSax::Items, nullptr, take, target);
    return json::sax_parse(in, &sax);
}

} // namespace Tulm::Studio::IntegrationUI::ProjectPasses
