#pragma once

#include <nlohmann/json_fwd.hpp>

#include <typeinfo>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Item;
class Layer;
class Provider;
class Reference;
class Statable;

// What the project file's records share beyond the value encodings.
namespace Records {

// The project dialect's write options. With `deferredItems` a layer writes its "items" as a placeholder, a binary
// value whose subtype is the layer's index in that list, and a streaming writer writes the records in its place.
// With `recordedChecksums` an asset writes the checksum it holds instead of reading its file again: the text a save
// would write, for comparing, without reading every asset.
struct WriteOptions {
    std::vector<const Layer*>* deferredItems = nullptr;
    bool recordedChecksums = false;
};

// A reference: the target's uuid text while it is live and alive, else "".
void writeReference(const Statable* target, nlohmann::ordered_json& out);
// A weak reference's target, tested through the reference's own record first.
void writeReference(const Reference& reference, nlohmann::ordered_json& out);

// A weak reference field from a record's value: with a provider it takes what the value names (nothing
// included) unless it holds that already; without one a held target is let go.
void readReference(Reference& reference, const nlohmann::json& value, Provider* provider, const std::type_info& type);

// The record's "transform", 16 numbers onto the identity, handed to the item's scene node; absent leaves it, a
// value that does not read fails.
bool readTransform(Item& item, const nlohmann::json& record);

// The object the value names, of the class (or derived from it), found or made; null without a provider.
Identifiable* resolve(Provider* provider, const std::type_info& type, const nlohmann::json& value);

// An object found or made for a record of a list: it gets every pending bit before its record is read.
Identifiable* resolveRecord(Provider* provider, const std::type_info& type, const nlohmann::json& record);

// Writes the object with the writer of its run-time class; false when the class has none or it fails.
bool writeDynamic(const Identifiable& object, nlohmann::ordered_json& out, const void* options);

// A layer's "items": the records of its live, alive items that write.
void writeItems(const Layer& layer, nlohmann::ordered_json& out, const void* options);

} // namespace Records

} // namespace Tulm::Studio::IntegrationUI
