// Adding the database of a file to the ROM store.
#pragma once

#include <cstdint>
#include <string>

#include "databases/database_file_reader.h"
#include "lifecycle/rom.h"
#include "rom/image.h"

namespace corvale {

enum class ImportOutcome {
  Imported,
  RomImage,  // the file is a ROM image, not a database: by its name, or by its bytes once the
             // reader refused it
  Unreadable,
  Duplicate,
  NoRoom,
};

// What an import did. `position` is the directory position the new database took
// (0 unless imported); the databases from there on moved one position back.
struct ImportResult {
  ImportOutcome outcome = ImportOutcome::Unreadable;
  std::uint32_t position = 0;
  // What the reader found in the file; its rule and detail for an unreadable one.
  DatabaseFileReport file;
  // Duplicate: the position of the database already there.
  std::uint32_t existing = 0;
  // Once the file was read and is no duplicate: the bytes the database takes in the
  // store (its chunks and directory entry) and the bytes that were free.
  std::uint64_t needed = 0;
  std::uint32_t free = 0;
  // For a refused import, the one line that follows the message on the command line:
  // the file, named by the path as given, and what stood in the way ("memo.pdb: record 3's offset
  // 9000 points past the end of the file (135 bytes)"). Names are shown as EscapedText shows them.
  // Empty when imported. The window shows only the message.
  std::string detail;
};

// What shows that a file is a ROM image rather than a database file: its name ending in
// ".rom" (in any case), or the card header's signature 0xFEEDBEEF at offset 8, or after a
// leading block that the card header at 0 announces as opening finds one. Empty when
// nothing does (or the file cannot be read). Reads at most the first 1 MB and 12 bytes.
std::string RomImageSign(const std::string& path);
// The message for such a file: "Can't import <file name>: it is a ROM image, not a Palm OS
// database!" (the window, the command line and the page show it alike).
std::string RomImageRefusal(const std::string& path);

// Imports the staged database of the file at `path` (which its messages and detail line
// name): refuses a duplicate ("Database already exists!") or one that does not fit ("Not
// enough free space to import <file name>!"), and otherwise builds the database in the
// free chunk, lists it in the directory, kept sorted by type+creator, and sets the ROM's
// modified flag. A refused import changes nothing. `file` of the result is left empty.
ImportResult ImportStagedDatabase(Rom& rom, const StagingArea& staged, const std::string& path);
// Refuses a file named as a ROM image (RomImageRefusal), then reads the file
// (ReadDatabaseFile), refuses an unreadable one (as a ROM image when its bytes are one,
// else "Error reading <file name>!"), and imports what it staged.
ImportResult ImportDatabase(Rom& rom, const std::string& path);

// The directory position of the database that importing the file would duplicate (the
// same name, type and creator), or 0 when there is none or the file cannot be read.
// Shows no message. An input/output error is thrown as std::system_error.
std::uint32_t DuplicateOf(const RomImage& image, const std::string& path);

}  // namespace corvale
