#pragma once

#include "Tulm/Core/Logger.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace Tulm::ArServer {

// One prepared statement whose values are always bound, never spliced into its text; finalized when it goes. The
// caller holds the database's lock.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            Logger::warn("ArServer::Server::query() -> cannot prepare : {}", sqlite3_errmsg(db));
            statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text) {
        if (statement) {
            sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        }
        return *this;
    }
    Statement& bind(int index, int64_t value) {
        if (statement) {
            sqlite3_bind_int64(statement, index, value);
        }
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return statement ? sqlite3_step(statement) : SQLITE_ERROR; }
    std::string text(int column) const {
        const unsigned char* value = sqlite3_column_text(statement, column);
        return value ? reinterpret_cast<const char*>(value) : "";
    }
    int64_t integer(int column) const { return sqlite3_column_int64(statement, column); }

private:
    sqlite3_stmt* statement = nullptr;
};

} // namespace Tulm::ArServer
