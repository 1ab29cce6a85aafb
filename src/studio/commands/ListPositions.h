#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

// Positional edits of the document's lists of object pointers, shared by the structure commands. A position of
// all bits set means "append". Each takes the position by reference where the command keeps the one it used, so
// that its undo and redo return the object to the same place.

// Appends when the position is at or past the end (and stores the length there); otherwise inserts before it.
template <typename Pointer, typename Object> void insertAt(std::vector<Pointer>& list, Object* object, uint64_t& position) {
    if (position >= list.size()) {
        position = list.size();
        list.push_back(object);
    } else {
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), object);
    }
}

// Erases the object at the position when it stands there, else its first occurrence (storing where it was);
// an object not in the list leaves list and position as they are.
template <typename Pointer, typename Object> void eraseAt(std::vector<Pointer>& list, Object* object, uint64_t& position) {
    if (position < list.size() && list[position] == object) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
        return;
    }
    auto found = std::find(list.begin(), list.end(), object);
    if (found != list.end()) {
        position = static_cast<uint64_t>(found - list.begin());
        list.erase(found);
    }
}

// Moves the object from one position to another (both held to the last position), shifting those between by one.
// When the object is not at `from` (the list changed since the position was taken) it is looked for; one that is
// not in the list moves nothing, so no other object is overwritten. Returns whether it moved.
template <typename Pointer, typename Object>
bool moveElement(std::vector<Pointer>& list, Object* object, uint64_t from, uint64_t to) {
    if (list.empty()) {
        return false;
    }
    const uint64_t last = list.size() - 1;
    from = std::min(from, last);
    to = std::min(to, last);
    if (list[from] != object) {
        auto found = std::find(list.begin(), list.end(), object);
        if (found == list.end()) {
            return false;
        }
        from = static_cast<uint64_t>(found - list.begin());
    }
    auto at = [&list](uint64_t position) { return list.begin() + static_cast<std::ptrdiff_t>(position); };
    if (from < to) {
        std::rotate(at(from), at(from + 1), at(to + 1));
    } else if (from > to) {
        std::rotate(at(to), at(from), at(from + 1));
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
