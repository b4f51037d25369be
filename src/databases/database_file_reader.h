// Reading a Palm OS database file (.prc or .pdb) into the staging area.
#pragma once

#include <string>

#include "databases/staging_area.h"

namespace corvale {

// Reads the file once, front to back, one read call per field, per block and per
// record, without seeking. A well-formed file is laid out as Palm programs write it: the
// 78-byte header with the record count, the record list, an optional 2-byte gap, then
// the AppInfo block, the SortInfo block and the records' data, each present one running
// up to the next (the last one to the end of the file). The blocks are optional but
// never empty; a record may be empty (two equal offsets, or nothing left for the last
// one); no block or record is longer than 65535 bytes.
// True for such a file, with everything staged. False otherwise, with `detail` (when
// given) saying what the reader found, for a person: "record 3's offset 9000 points
// past the end of the file (5089 bytes)". Shows no message. An input/output error of
// the file layer is thrown as std::system_error rather than answered with false.
bool ReadDatabaseFile(const std::string& path, StagingArea& staged, std::string* detail = nullptr);

}  // namespace corvale
