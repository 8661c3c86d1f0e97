// Moving a family server's SQLite data into PostgreSQL.
#pragma once

#include <ostream>
#include <string>

namespace mingtu {

// Copies every table of the SQLite file into the (empty) PostgreSQL database in one transaction, then
// compares the row counts of each table on both sides and writes them to `report`. Both schemas are first
// brought to this build's version. False when the target already holds data or a count differs.
bool copySqliteToPostgres(const std::string &sqlitePath, const std::string &url, std::ostream &report);

}  // namespace mingtu
