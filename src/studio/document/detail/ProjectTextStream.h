#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tulm {
class AsideFile;
} // namespace Tulm

namespace Tulm::Studio::IntegrationUI {

class Item;
class Layer;
class Project;
struct ProjectIdCounters;

// The project's record as the file's text, indented by four, byte for byte what dumping the whole ordered
// document gives, but built a record at a time: the document without the layers' items is made first, then each
// item record is written out in its place and let go. Without a file the text goes to `text`; with one, `text`
// is the buffer drained into it. False when no writer is registered or a write to the file failed.
bool streamProjectText(const Project& project, std::string& text, Tulm::AsideFile* file);
// The CRC-32 of the text `streamProjectText` makes now, with the assets' checksums as they hold them (their files
// are not read again), made a piece at a time and never held whole; with `written` the text holds those id
// counters in place of the project's, and `held` gets the project's own. False as there.
bool streamProjectChecksum(const Project& project, uint32_t& crc, const ProjectIdCounters* written,
                           ProjectIdCounters* held);
// The id counters the text holds now, from the document without the layers' items.
bool readProjectIdCounters(const Project& project, ProjectIdCounters& counters);

// The text `streamProjectChecksum` counts, made at once but for the layers' items: `pieces` has one more entry
// than `cuts`, and the text is the first piece, the items of the first cut, the second piece, and so on. The items
// are left to be written later, a few at a time (ItemRecordsText).
struct ProjectTextCuts {
    struct Cut {
        // Null for a placeholder that names no layer: its list is empty.
        const Layer* layer = nullptr;
        unsigned indent = 0;
    };
    std::vector<std::string> pieces;
    std::vector<Cut> cuts;
};
bool cutProjectText(const Project& project, const ProjectIdCounters* written, ProjectTextCuts& cuts);

// Writes item records into a text as a layer's "items" holds them, one at a time: `add` for each item, then
// `end` closes the list.
class ItemRecordsText {
public:
    explicit ItemRecordsText(std::string& text);
    ~ItemRecordsText();
    ItemRecordsText(const ItemRecordsText&) = delete;
    ItemRecordsText& operator=(const ItemRecordsText&) = delete;

    // The item's record after those added before it, for a list at `indent`; false when the item writes none
    // (removed, or no writer for its type).
    bool add(const Item* item, unsigned indent);
    // The list's close ("[]" when nothing was added); the next `add` starts a new list.
    void end(unsigned indent);

private:
    struct Printer;
    std::string& text;
    std::unique_ptr<Printer> printer;
    bool any = false;
};

} // namespace Tulm::Studio::IntegrationUI
