// Palm OS 5 NOR images under edits that nobody scripted: the databases the import takes,
// as a database file gives them, and the exercise that the os5_edits fuzz target and the
// regression tests run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rom/image.h"
#include "rom/os5_store.h"
#include "support/rom_builder.h"

namespace corvale::testing {

// A NOR image's bytes in an image of the NOR format, marked as opening marks it (the
// bytes past the image's capacity left out), and the image's bytes back.
void LoadNorImage(RomImage& image, std::span<const std::uint8_t> bytes);
RomImage NorImageOf(std::span<const std::uint8_t> bytes);
std::span<const std::uint8_t> NorBytesOf(const RomImage& image);

// A database as a file gives it, holding the bytes that the import's view designates.
struct FileDatabase {
  Bytes fields;  // 76 bytes, big-endian
  Bytes appInfo;
  Bytes sortInfo;
  struct Entry {
    std::uint8_t carried[6] = {};
    Bytes data;
  };
  std::vector<Entry> entries;
};

// Imports `db` into an image as the program imports a database file
// (ImportStagedDatabase), the store's date left as it was, so that the heap alone tells
// what the import did: the position it took, or nothing when it was refused. `needed`,
// when given, gets the bytes of the store the import said it needs.
std::optional<std::uint32_t> ImportFileDatabase(RomImage& image, const FileDatabase& db,
                                                std::uint64_t* needed = nullptr);
// Whether a header field designates data of the database at `position`, so that the
// removal rule keeps it.
bool HoldsHeaderData(const RomImage& image, std::uint32_t position);

// The database a plan describes (its AppInfo and SortInfo blocks, entries and data).
FileDatabase FromPlan(const DatabasePlan& plan);
// A .prc or .pdb file read as the import reads it: each block and record runs to the
// next. The file must be well-formed.
FileDatabase FromFile(const Bytes& file);

// Treats the bytes as a script: the first byte picks a NOR twin, the next ones damage a
// few of its bytes (chunk headers, the directory, database headers, the card and store
// headers), then come imports of databases built from the bytes and removals. Opening's
// rules must refuse the image or hold; when they hold, every edit must keep them holding,
// leave every other database as it was, account for its free space, and give back by
// extraction what it imported; on an undamaged twin the heap checker must find every
// step sound. Empty when all that holds, else the fault.
std::string ExerciseOs5Edits(std::span<const std::uint8_t> bytes);

}  // namespace corvale::testing
