// Reading a Palm OS database file (.prc or .pdb) into the staging area.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "databases/staging_area.h"

namespace corvale {

// Which rule of the reader refused a database file, if any.
enum class FileCheck {
  Accepted,
  NotAFile,              // no file at the path, or a folder or other non-regular file
  CannotOpen,            // the file could not be opened for reading
  ShorterThanHeader,     // fewer than the 78 bytes of the header and the record count
  ShorterThanList,       // the record list runs past the end of the file
  OffsetInsideList,      // a block's or record's offset points into the header or the list
  OffsetPastEnd,         // a block's or record's offset points past the end of the file
  OffsetBeforePrevious,  // the offsets do not run AppInfo, SortInfo, records, ascending
  NotAfterList,          // the first block or record (or the end) is neither right after the
                         // record list nor 2 bytes later: bytes no import could keep
  EmptyBlock,            // an AppInfo or SortInfo block of 0 bytes
  TooLong,               // a block or record longer than 65535 bytes
  ChangedWhileRead,      // the file ended early or grew while it was read
};

// What reading a database file found: the rule that refused it and the one line, for a
// person, that says what the reader saw ("record 3's offset 9000 points past the end of
// the file (5089 bytes)"); `detail` is empty when the file was accepted.
struct DatabaseFileReport {
  FileCheck refusedBy = FileCheck::Accepted;
  std::string detail;
  std::uint64_t fileLength = 0;  // as the file stood when it was opened; 0 if it was not
};

// Reads the file once, front to back, without seeking: the header and the record list
// through a buffer, then everything after them in one read into the staging area. A well-formed
// file is laid out as Palm programs write it: the 78-byte header with the record count, the record
// list, an optional 2-byte gap, then the AppInfo block, the SortInfo block and the records' data,
// each present one running up to the next (the last one to the end of the file). The blocks are
// optional but never empty; a record may be empty (two equal offsets, or nothing left for the last
// one); no block or record is longer than 65535 bytes.
// For such a file, everything it holds, staged. Nothing otherwise, with the report (when
// `given`) saying which rule refused it and what the reader found. Shows no message. An
// input/output error of the file layer is thrown as std::system_error rather than
// answered with nothing.
std::optional<StagingArea> ReadDatabaseFile(const std::string& path,
                                            DatabaseFileReport* given = nullptr);

}  // namespace corvale
