#include "studio/document/detail/ProjectTextStream.h"

#include "studio/document/Item.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/SerializerRegistry.h"
#include "studio/document/RecordSupport.h"
#include "Tulm/Core/AsideFile.h"

#include <nlohmann/json.hpp>

#include <string_view>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

using nlohmann::ordered_json;

constexpr unsigned IndentStep = 4;
constexpr size_t DrainSize = size_t(1) << 20;

// Writes the document as nlohmann's pretty printer does (the same brackets, separators and indentation), with the
// serializer itself for every key and scalar, so that the bytes cannot drift from the dump of the whole tree.
class ProjectTextWriter {
public:
    ProjectTextWriter(std::string& text, Tulm::AsideFile* file, const std::vector<const Layer*>& layers)
        : text(text), file(file), layers(layers),
          serializer(nlohmann::detail::output_adapter<char>(text), ' ', ordered_json::error_handler_t::replace) {}

    bool write(const ordered_json& document) {
        value(document, 0);
        return drain(true);
    }

private:
    void value(const ordered_json& v, unsigned indent) {
        switch (v.type()) {
        case ordered_json::value_t::object:
            if (v.empty()) {
                text += "{}";
                return;
            }
            text += "{\n";
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (it != v.begin()) {
                    text += ",\n";
                }
                spaces(indent + IndentStep);
                serializer.dump(ordered_json(it.key()), true, false, IndentStep, indent + IndentStep);
                text += ": ";
                value(it.value(), indent + IndentStep);
            }
            text += '\n';
            spaces(indent);
            text += '}';
            return;
        case ordered_json::value_t::array:
            if (v.empty()) {
                text += "[]";
                return;
            }
            text += "[\n";
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (it != v.begin()) {
                    text += ",\n";
                }
                spaces(indent + IndentStep);
                value(*it, indent + IndentStep);
            }
            text += '\n';
            spaces(indent);
            text += ']';
            return;
        case ordered_json::value_t::binary: {
            const uint64_t index = v.get_binary().subtype();
            items(index < layers.size() ? layers[index] : nullptr, indent);
            return;
        }
        default:
            serializer.dump(v, true, false, IndentStep, indent);
            return;
        }
    }

    // The layer's "items", as Records::writeItems would have made them, one record at a time.
    void items(const Layer* layer, unsigned indent) {
        bool any = false;
        if (layer) {
            for (const Item* item : layer->items) {
                if (!Statable::checkAlive(item)) {
                    continue;
                }
                ordered_json record;
                if (!Records::writeDynamic(*item, record, nullptr)) {
                    continue;
                }
                text += any ? ",\n" : "[\n";
                any = true;
                spaces(indent + IndentStep);
                serializer.dump(record, true, false, IndentStep, indent + IndentStep);
                drain(false);
            }
        }
        if (!any) {
            text += "[]";
            return;
        }
        text += '\n';
        spaces(indent);
        text += ']';
    }

    void spaces(unsigned count) { text.append(count, ' '); }

    bool drain(bool all) {
        if (!file || (!all && text.size() < DrainSize)) {
            return true;
        }
        const bool written = file->write(text);
        text.clear();
        return written;
    }

    std::string& text;
    Tulm::AsideFile* file;
    const std::vector<const Layer*>& layers;
    nlohmann::detail::serializer<ordered_json> serializer;
};

} // namespace

bool streamProjectText(const Project& project, std::string& text, Tulm::AsideFile* file) {
    SerializerBase* writer = findProjectWriter(typeid(Project));
    std::vector<const Layer*> layers;
    Records::WriteOptions options;
    options.deferredItems = &layers;
    ordered_json skeleton;
    if (!writer || !writer->serialize(&project, &skeleton, &options)) {
        return false;
    }
    text.clear();
    ProjectTextWriter out(text, file, layers);
    return out.write(skeleton);
}

} // namespace Tulm::Studio::IntegrationUI
