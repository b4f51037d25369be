#include "databases/database_file_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "databases/database_file_layout.h"
#include "lifecycle/file_layer.h"
#include "lifecycle/refusal.h"
#include "rom/big_endian.h"
#include "rom/unwritten_array.h"

namespace corvale {
namespace {

// One thing the file holds after its record list, in file order: a block or a record.
// Named only when a refusal needs the words.
struct Piece {
  enum class Kind { AppInfo, SortInfo, Record };
  Kind kind;
  std::uint32_t number;  // a record's, counted from 1
  std::uint64_t offset = 0;
  StagedBytes* bytes = nullptr;

  bool MayBeEmpty() const { return kind == Kind::Record; }
  // "the AppInfo block", "record 3".
  std::string Name() const { return Words(false); }
  // "the AppInfo offset", "record 3's offset".
  std::string OffsetName() const { return Words(true); }

 private:
  std::string Words(bool ofOffset) const {
    if (kind == Kind::Record)
      return fmt::format("record {}{}", number, ofOffset ? "'s offset" : "");
    return fmt::format("the {} {}", kind == Kind::AppInfo ? "AppInfo" : "SortInfo",
                       ofOffset ? "offset" : "block");
  }
};

// The file read through a buffer: the record list is read an entry at a time, and a call
// to the system for each would cost more than all the rest of an import. Reads of a
// buffer's length or more go straight to the file.
class BufferedInput {
 public:
  explicit BufferedInput(InputFile& file) : file_(file) {}

  // Up to `count` bytes; fewer only where the file ends.
  std::size_t Read(void* destination, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(destination);
    std::size_t done = Take(bytes, count);
    if (done == count) return done;
    if (count - done >= bufferSize) return done + file_.Read(bytes + done, count - done);
    end_ = file_.Read(buffer_.get(), bufferSize);
    begin_ = 0;
    return done + Take(bytes + done, count - done);
  }
  // Whether every byte the file holds now has been read.
  bool AtEnd() const { return begin_ == end_ && file_.AtEnd(); }

 private:
  std::size_t Take(std::uint8_t* bytes, std::size_t count) {
    const std::size_t taken = std::min(count, end_ - begin_);
    std::copy_n(buffer_.get() + begin_, taken, bytes);
    begin_ += taken;
    return taken;
  }

  InputFile& file_;
  static constexpr std::size_t bufferSize = 64 * 1024;
  // Filled from the file before any byte of it is read.
  std::unique_ptr<std::uint8_t[]> buffer_ = UnwrittenArray<std::uint8_t>(bufferSize);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

bool ReadInto(const std::string& path, StagingArea& staged, DatabaseFileReport& report) {
  if (const std::error_code why = WhyNoFile(path)) {
    if (why == std::errc::is_a_directory) {
      return Refuse(report, FileCheck::NotAFile, "a folder, not a database file");
    }
    if (why == std::errc::invalid_argument) {
      return Refuse(report, FileCheck::NotAFile, "not a regular file, not a database file");
    }
    return Refuse(report, FileCheck::NotAFile, "cannot read the file: {}", why.message());
  }
  std::optional<InputFile> opened = InputFile::Open(path);
  if (!opened) {
    return Refuse(report, FileCheck::CannotOpen, "the file cannot be opened for reading: {}",
                  LastFileError().message());
  }
  BufferedInput file(*opened);
  StagedDatabaseHeader& header = staged.header;
  const std::uint64_t size = opened->Length();
  report.fileLength = size;

  std::uint8_t count[2] = {};
  if (file.Read(header.fields, headerFieldsLength) != headerFieldsLength ||
      file.Read(count, 2) != 2) {
    return Refuse(report, FileCheck::ShorterThanHeader,
                  "the file ({} bytes) is shorter than the {}-byte header", size,
                  dbfile::recordList);
  }
  header.recordCount = static_cast<std::uint16_t>(count[0] * 256 + count[1]);
  const std::uint32_t records = header.recordCount;
  const std::uint32_t entrySize = EntrySizeOf(header);
  const std::uint64_t listEnd = dbfile::recordList + std::uint64_t{entrySize} * records;
  if (listEnd > size) {
    return Refuse(report, FileCheck::ShorterThanList,
                  "the file ({} bytes) is shorter than its list of {} records of {} bytes, which "
                  "ends at {}",
                  size, records, entrySize, listEnd);
  }
  // The list in one read: a read for each entry would cost more than the rest of it.
  const std::size_t listLength = std::size_t{entrySize} * records;
  const std::unique_ptr<std::uint8_t[]> list = UnwrittenArray<std::uint8_t>(listLength);
  if (file.Read(list.get(), listLength) != listLength) {
    return Refuse(report, FileCheck::ChangedWhileRead,
                  "the file ended while its record list was read");
  }
  staged.records.resize(records);
  for (std::uint32_t i = 0; i < records; ++i) {
    std::copy_n(list.get() + std::size_t{entrySize} * i, entrySize, staged.records[i].entry);
  }

  // What follows the list, in the order Palm files keep: AppInfo, SortInfo, records.
  std::vector<Piece> pieces;
  const std::uint32_t appInfo = GetBigEndian(header.fields, dbfile::appInfo, 4);
  const std::uint32_t sortInfo = GetBigEndian(header.fields, dbfile::sortInfo, 4);
  pieces.reserve(std::size_t{records} + 2);
  if (appInfo != 0) pieces.push_back({Piece::Kind::AppInfo, 0, appInfo, &staged.appInfo});
  if (sortInfo != 0) pieces.push_back({Piece::Kind::SortInfo, 0, sortInfo, &staged.sortInfo});
  for (std::uint32_t i = 0; i < records; ++i) {
    StagedRecord& record = staged.records[i];
    pieces.push_back({Piece::Kind::Record, i + 1,
                      GetBigEndian(record.entry, dbfile::EntryLocationOffset(entrySize), 4),
                      &record.data});
  }

  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Piece& piece = pieces[k];
    if (piece.offset < listEnd) {
      return Refuse(report, FileCheck::OffsetInsideList,
                    "{} {} points inside the header or the record list, which ends at {}",
                    piece.OffsetName(), piece.offset, listEnd);
    }
    if (piece.offset > size) {
      return Refuse(report, FileCheck::OffsetPastEnd,
                    "{} {} points past the end of the file ({} bytes)", piece.OffsetName(),
                    piece.offset, size);
    }
    if (k > 0 && piece.offset < pieces[k - 1].offset) {
      return Refuse(report, FileCheck::OffsetBeforePrevious, "{} {} lies before {} {}",
                    piece.OffsetName(), piece.offset, pieces[k - 1].OffsetName(),
                    pieces[k - 1].offset);
    }
  }
  // The first piece, or the end of a file that holds nothing after its list, follows the
  // list directly or after the 2-byte gap; other bytes there would be lost.
  const std::uint64_t first = pieces.empty() ? size : pieces.front().offset;
  if (first != listEnd && first != listEnd + fileGapLength) {
    const std::string what = pieces.empty() ? fmt::format("the file ({} bytes) ends", size)
                                            : pieces.front().Name() + " begins";
    return Refuse(report, FileCheck::NotAfterList,
                  "{} at {}, not right after the record list (which ends at {}) nor {} bytes "
                  "later",
                  what, first, listEnd, fileGapLength);
  }
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Piece& piece = pieces[k];
    const bool last = k + 1 == pieces.size();
    const std::uint64_t end = last ? size : pieces[k + 1].offset;
    const std::uint64_t length = end - piece.offset;
    if (length == 0 && !piece.MayBeEmpty()) {
      return Refuse(report, FileCheck::EmptyBlock, "{} is empty: {} {} is where {}", piece.Name(),
                    piece.OffsetName(), piece.offset,
                    last ? std::string("the file ends") : pieces[k + 1].Name() + " begins");
    }
    if (length > maxRecordLength) {
      return Refuse(report, FileCheck::TooLong, "{} is {} bytes long, more than {}", piece.Name(),
                    length, maxRecordLength);
    }
  }

  if (first == listEnd + fileGapLength) {
    if (file.Read(header.gap, fileGapLength) != fileGapLength) {
      return Refuse(report, FileCheck::ChangedWhileRead, "the file ended while it was read");
    }
  } else {
    header.gap[0] = 0;
    header.gap[1] = 0;
  }
  // The pieces run one after the other from the first to the end of the file: they are
  // read in one call into one buffer, which they then designate. No byte is cleared
  // before it is read, and a body of the buffer's length or more goes from the system
  // straight to its place.
  const std::uint64_t bodyLength = pieces.empty() ? 0 : size - first;
  // Where a size_t is 32 bits (the WebAssembly build), a body it cannot count is read
  // short, and the check below refuses it as a file that ended while it was read.
  const auto bodyBytes = static_cast<std::size_t>(
      std::min<std::uint64_t>(bodyLength, std::numeric_limits<std::size_t>::max()));
  staged.body = UnwrittenArray<std::uint8_t>(bodyBytes);
  const std::size_t got = file.Read(staged.body.get(), bodyBytes);
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::uint64_t begin = pieces[k].offset - first;
    const std::uint64_t end = (k + 1 < pieces.size() ? pieces[k + 1].offset : size) - first;
    if (end > got) {
      return Refuse(report, FileCheck::ChangedWhileRead,
                    "the file ended while {} was read (it held {} bytes when opened)",
                    pieces[k].Name(), size);
    }
    // Both within what was read, so they fit a size_t.
    *pieces[k].bytes =
        StagedBytes(staged.body.get() + begin, static_cast<std::size_t>(end - begin));
  }
  if (!file.AtEnd()) {
    return Refuse(report, FileCheck::ChangedWhileRead,
                  "the file grew while it was read (it held {} bytes when opened)", size);
  }
  return true;
}

}  // namespace

std::optional<StagingArea> ReadDatabaseFile(const std::string& path, DatabaseFileReport* given) {
  DatabaseFileReport unused;
  DatabaseFileReport& report = given != nullptr ? *given : unused;
  report = {};
  std::optional<StagingArea> staged(std::in_place);
  if (!ReadInto(path, *staged, report)) staged.reset();
  return staged;
}

}  // namespace corvale
