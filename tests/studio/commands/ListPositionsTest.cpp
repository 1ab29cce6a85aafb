/*
 * Checks the helpers that move, insert and erase pointers in a list by a position that may be out
 * of date. Every case builds a new list from a string of letters, calls one helper and reads the
 * list back as a string. Insert and erase also change the position they are given, so that is
 * compared too.
 */
#include "studio/commands/ListPositions.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tulm::Studio::IntegrationUI;

namespace {

// The largest uint64_t. An insert takes it as the end of the list and replaces it with the real
// position, 3 for "ABC"; an erase finds nothing there and searches.
constexpr uint64_t kAppend = ~uint64_t(0);

// The list holds pointers into this object's own pool, so a copy would still point into the
// original. Only the letters A to F have a place in the pool.
struct Letters {
    explicit Letters(const std::string& order) {
        for (char c : order) {
            list.push_back(&pool[c - 'A']);
        }
    }
    std::string order() const {
        std::string text;
        for (const char* c : list) {
            text += *c;
        }
        return text;
    }
    // Also works for a letter that is not in the list, which the cases with an absent object need.
    char* letter(char c) { return &pool[c - 'A']; }

    char pool[6] = {'A', 'B', 'C', 'D', 'E', 'F'};
    std::vector<char*> list;
};

} // namespace

TEST(ListPositions, MoveElement) {
    struct Case {
        const char* start;
        char object;
        uint64_t from;
        uint64_t to;
        const char* result;
        bool moved;
    } cases[] = {
        {"ABCD", 'A', 0, 3, "BCDA", true},
        {"BCDA", 'A', 3, 0, "ABCD", true},
        {"ABCD", 'B', 1, 99, "ACDB", true},     // past the end: to the last position
        {"ABCD", 'C', 2, 2, "ABCD", true},
        {"BCD", 'A', 0, 2, "BCD", false},       // stale: the object left the list, nothing is overwritten
        {"BACD", 'A', 0, 3, "BCDA", true},      // stale: found where it is now
        {"", 'A', 0, 0, "", false},
    };
    for (const Case& c : cases) {
        Letters letters(c.start);
        // The result tells whether the object was found, not whether the order changed: moving C
        // from 2 to 2 also returns true.
        EXPECT_EQ(moveElement(letters.list, letters.letter(c.object), c.from, c.to), c.moved) << c.start;
        EXPECT_EQ(letters.order(), c.result) << c.start << " " << c.object;
    }
}

TEST(ListPositions, InsertAndEraseKeepThePositionUsed) {
    struct Case {
        const char* start;
        bool insert;
        char object;
        uint64_t position;
        const char* result;
        uint64_t positionAfter;
    } cases[] = {
        {"ABC", true, 'D', kAppend, "ABCD", 3},
        {"ABC", true, 'D', 1, "ADBC", 1},
        {"ABC", true, 'D', 3, "ABCD", 3},
        {"ABCD", false, 'C', 2, "ABD", 2},
        {"ABCD", false, 'C', 0, "ABD", 2},     // stale position: found by searching
        {"ABCD", false, 'C', kAppend, "ABD", 2},
        {"ABD", false, 'C', 1, "ABD", 1},      // absent: nothing changes
    };
    for (const Case& c : cases) {
        Letters letters(c.start);
        // A copy, since the helper writes back the position it used: erasing C from "ABCD" at 0
        // turns it into 2.
        uint64_t position = c.position;
        if (c.insert) {
            insertAt(letters.list, letters.letter(c.object), position);
        } else {
            eraseAt(letters.list, letters.letter(c.object), position);
        }
        EXPECT_EQ(letters.order(), c.result) << c.start << " " << c.object;
        EXPECT_EQ(position, c.positionAfter) << c.start << " " << c.object;
    }
}
