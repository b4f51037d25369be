// Reading a Palm OS database file (.prc or .pdb) into the staging area.
#pragma once

#include <string>

#include "databases/staging_area.h"

namespace corvale {

// Reads the file once, front to back, one read call per field and per record, without
// seeking. True only for a file whose record data follows the record list (and an
// optional 2-byte gap) directly and in order: 1 to 383 records of 1 to 65535 bytes.
// Shows no message. An input/output error of the file layer is thrown as
// std::system_error rather than answered with false.
bool ReadDatabaseFile(const std::string& path, StagedDatabaseHeader& header, StagedRecord* records);

}  // namespace corvale
