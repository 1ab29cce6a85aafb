/*
 * Keeps the flags in one table made on first use, without a lock; a get that misses adds an entry,
 * so reading also changes the table.
 */
#include "studio/document/DocumentFlags.h"

#include <tsl/robin_map.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

tsl::robin_map<std::string, bool>& flags() {
    static tsl::robin_map<std::string, bool> table;
    return table;
}

} // namespace

bool DocumentFlags::get(const std::string& name, bool fallback) {
    return flags().try_emplace(name, fallback).first->second;
}

void DocumentFlags::set(const std::string& name, bool value) {
    flags().insert_or_assign(name, value);
}

} // namespace Tulm::Studio::IntegrationUI
