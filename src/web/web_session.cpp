/*
 * Runs the editing logic on one ROM held in memory, with files passing through a scratch folder. A
 * call that can speak first resets the dialogs with BeginCall, then does its work, and last
 * gathers messages and detail through Told. Open has to succeed before the others do anything;
 * until then they return empty results. Edits change the image at once but reach the undo history
 * only through CommandDone.
 */
#include "web/web_session.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <utility>

#include "databases/edit_batch.h"
#include "databases/extract.h"
#include "lifecycle/file_layer.h"
#include "lifecycle/open_diagnosis.h"
#include "lifecycle/open_rom.h"
#include "lifecycle/save_rom.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "rom/palm_text.h"
#include "rom/palm_time.h"
#include "rom/rom_kind.h"

namespace corvale::web {
namespace {

// A name the browser gave a file, as one component of a path: the browser's names hold
// no folder, but the module's file system would read "/" and a name of dots as one.
std::string ScratchName(const std::string& fileName) {
  std::string name = fileName;
  // The null character is replaced too, since a C path would end at it. "a/b.pdb" becomes
  // "a_b.pdb" and ".." becomes "_..". A name already treated passes unchanged, so treating it
  // twice, as Add and Replace do, still gives the same path.
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name = "_" + name;
  return name;
}

// The whole file in one read: the module's file system copies it out in one piece.
Bytes ReadWhole(const std::string& path) {
  Bytes bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long length = std::ftell(file);
    if (length > 0 && std::fseek(file, 0, SEEK_SET) == 0) {
      bytes.resize(static_cast<std::size_t>(length));
      // The second resize keeps only the bytes that were really read, so a short read shows as a
      // smaller size. Save compares that size with the length written.
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    }
  }
  std::fclose(file);
  return bytes;
}

// Removes the scratch file when the call is done, whatever happened.
class ScratchFile {
 public:
  // Copying is ruled out because the first copy destroyed would remove the file while the other
  // still names it. It has to be a named local, so that it lives until the function ends.
  explicit ScratchFile(std::string path) : path_(std::move(path)) {}
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile() { std::remove(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

// The bytes are first mapped to the code points that show them, then written as UTF-8.
std::string ShownText(const std::string& bytes) { return Utf8Text(DisplayCodePoints(bytes)); }

WebSession::WebSession(std::string folder, LocalClock clock)
    : folder_(std::move(folder)), surroundings_(dialogs_, std::move(clock)) {
  // "/corvale" becomes "/corvale/": ScratchPath can then simply append a name, and Told cuts
  // exactly this prefix out of the texts.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

// Copies the messages collected so far, so it has to come after the last ShowMessage of a call.
// "/corvale/rom.bin" in a text reads "rom.bin" afterwards.
Said WebSession::Told(const std::string& detail) const {
  // The person handed in a file, not a path: the scratch folder is no part of its name.
  const auto named = [this](std::string text) {
    for (std::size_t at = text.find(folder_); at != std::string::npos;
         at = text.find(folder_, at)) {
      text.erase(at, folder_.size());
    }
    return text;
  };
  Said said{{}, named(detail)};
  for (const WebDialogs::Message& message : dialogs_.Messages()) {
    said.messages.push_back({named(message.text), named(message.detail)});
  }
  return said;
}

std::string WebSession::ScratchPath(const std::string& fileName) const {
  return folder_ + ScratchName(fileName);
}

OpenResult WebSession::Open(const std::string& fileName) {
  dialogs_.BeginCall(std::nullopt);
  OpenResult result;
  // The former ROM is given up before the new file is read, so a refused file leaves the session
  // with none open.
  open_ = false;
  romName_.clear();
  const ScratchFile file(ScratchPath(fileName));
  OpenReport report;
  try {
    report = OpenRom(rom_, file.Path());
    if (report.refusedBy != OpenCheck::Accepted) {
      // The diagnosis reads the image as far as it was loaded, so it must be made before the image
      // is dropped below.
      dialogs_.ShowMessage(OpenDiagnosis(rom_, report));
      result.said = Told(report.detail);
      rom_ = Rom{};
      return result;
    }
  } catch (const std::exception& failure) {
    dialogs_.ShowMessage(FileNameOf(file.Path()) + ": " + failure.what());
    result.said = Told({});
    rom_ = Rom{};
    return result;
  }
  open_ = true;
  opened_ = report;
  romName_ = FileNameOf(file.Path());
  // The history starts from the image as opened, after any repair or growth made by OpenRom.
  // Without this it would still hold the steps of a former ROM.
  rom_.history.Start(rom_.image, rom_.modified);
  result.opened = true;
  result.said = Told({});
  result.trgRepaired = report.trgRepaired;
  result.leadingBlockLength = report.leadingBlockLength;
  result.romSizeAsOpened = report.romSizeAsOpened;
  result.grown = report.grown;
  return result;
}

std::vector<ListedDatabase> WebSession::Databases() const {
  if (!open_) return {};
  return ListedDatabases(rom_.image);
}

std::optional<ListedDatabase> WebSession::DatabaseAt(std::uint32_t position) const {
  // The count is read only when a ROM is open. With 12 databases, 0 and 13 both give no entry.
  if (!open_ || position < 1 || position > DatabaseCount(rom_.image)) return std::nullopt;
  return ListedDatabaseAt(rom_.image, position);
}

RomInfo WebSession::Info() const {
  RomInfo info;
  if (!open_) return info;
  const RomImage& image = rom_.image;
  const CardTexts texts = ReadCardTexts(image);
  info.cardName = ShownText(texts.cardName);
  info.manufacturer = ShownText(texts.manufacturer);
  info.created = PalmDateText(texts.cardCreated);
  info.createdSeconds = texts.cardCreated;
  const CardBuild build = ReadCardBuild(image);
  info.buildPresent = build.present;
  info.companyId = ShownText(build.companyId);
  info.hardwareId = ShownText(build.hardwareId);
  info.buildText = ShownText(build.buildText);
  info.storeName = ShownText(texts.storeName);
  info.databases = DatabaseCount(image);
  info.freeBytes = FreeBytes(image);
  info.headerVersion = texts.headerVersion;
  // As the window's Info gives them (SizesShown).
  const ShownSizes sizes = SizesShown(image, opened_);
  info.romSize = sizes.romSize;
  info.romSizeAsOpened = static_cast<std::uint32_t>(sizes.inFile);
  info.nor = image.IsNor();
  // Both checksums come from the report made at opening and do not follow later edits, while the
  // database count and free bytes are read from the present image.
  info.storedChecksum = opened_.storedChecksum;
  info.computedChecksum = opened_.computedChecksum;
  info.trgRepaired = opened_.trgRepaired;
  info.smallRomBytes = sizes.smallRom;
  return info;
}

AddResult WebSession::Add(const std::string& fileName) {
  dialogs_.BeginCall(std::nullopt);
  AddResult result;
  if (!open_) return result;
  // The name is made fit for a path here as well, so that a message about the file shows the name
  // it was stored under.
  const std::string name = ScratchName(fileName);
  const ScratchFile file(ScratchPath(name));
  try {
    const ImportResult import = ImportDatabase(rom_, file.Path());
    result.outcome = import.outcome;
    result.position = import.position;
    result.said = Told(import.detail);
  } catch (const std::exception& failure) {
    // The import refuses before its first change to the image.
    dialogs_.ShowMessage(name + ": " + failure.what());
    result.said = Told({});
  }
  return result;
}

AddResult WebSession::Replace(const std::string& fileName, std::optional<Answer> overlays) {
  dialogs_.BeginCall(overlays);
  AddResult result;
  if (!open_) return result;
  const std::string name = ScratchName(fileName);
  const ScratchFile file(ScratchPath(name));
  // A batch of one step. An overlay question inside it goes to the dialogs, which give the answer
  // handed in or note the question and answer Cancel.
  const EditBatchResult batch = RunEditBatch(rom_, {{EditStepKind::Replace, file.Path()}});
  // The question is looked at first: the Cancel given in its place stops the replacement, and this
  // must be told as a question still open, not as a failure.
  if (dialogs_.UnansweredQuestion()) {
    result.question = dialogs_.UnansweredQuestion()->text;
  } else if (batch.done) {
    result.outcome = ImportOutcome::Imported;
    for (const EditLine& line : batch.lines) {
      if (line.kind == EditLine::Kind::Imported) result.position = line.position;
    }
  } else if (batch.refusal == EditRefusal::Unreadable) {
    // The system failed a read of the file: said as the import says it.
    dialogs_.ShowMessage("Error reading " + name + "!");
  }
  // The batch's problem is passed on only when it failed for good. While a question waits it would
  // merely describe the Cancel that stood in for the answer.
  result.said = Told(batch.done || result.question ? std::string() : batch.problem);
  return result;
}

RemoveResult WebSession::Remove(std::uint32_t position, std::optional<Answer> overlays) {
  dialogs_.BeginCall(overlays);
  RemoveResult result;
  if (!open_ || position < 1 || position > DatabaseCount(rom_.image)) return result;
  // The range check above must come before this cast: 65537 would become 1 in 16 bits and name the
  // first database.
  const RemovalResult removal = RemovalRule(rom_, static_cast<std::uint16_t>(position));
  result.outcome = removal.outcome;
  result.removed = removal.removed;
  if (dialogs_.UnansweredQuestion()) result.question = dialogs_.UnansweredQuestion()->text;
  result.said = Told(removal.detail);
  return result;
}

// Called by the page after a command that changed the ROM, however many calls the command took.
// Without it Undo would not know of the change.
void WebSession::CommandDone() {
  if (open_) rom_.history.Record(rom_.image);
}

// Shows and asks nothing, so it needs no BeginCall, and being const it leaves the image as it is.
ExtractResult WebSession::Extract(std::uint32_t position) const {
  ExtractResult result;
  if (!open_ || position < 1 || position > DatabaseCount(rom_.image)) return result;
  result.fileName = DatabaseFileName(rom_.image, position);
  result.bytes = DatabaseFileBytes(rom_.image, position);
  return result;
}

// The test for an open ROM comes first, so the history is not touched without one. The modified
// flag goes along because going back or forward can change whether the image differs from the
// saved one.
bool WebSession::Undo() { return open_ && rom_.history.Undo(rom_.image, rom_.modified); }
bool WebSession::Redo() { return open_ && rom_.history.Redo(rom_.image, rom_.modified); }
bool WebSession::Modified() const { return open_ && rom_.modified; }

SaveResult WebSession::Save(bool keepSmallRom) {
  dialogs_.BeginCall(std::nullopt);
  SaveResult result;
  if (!open_) return result;
  const ScratchFile file(folder_ + outputFileName);
  try {
    const SaveOutcome saved = SaveRomAs(rom_, file.Path(), SaveLayout{keepSmallRom});
    // The bytes must be read back here, while the scratch file still exists; it is removed when
    // the function returns.
    if (saved.written) result.bytes = ReadWhole(file.Path());
    // Written is not enough: if 2097152 bytes were written and fewer come back, the save counts as
    // failed and a message says so.
    result.saved = saved.written && result.bytes.size() == saved.fileLength;
    if (saved.written && !result.saved) {
      dialogs_.ShowMessage(std::string("Error writing ") + outputFileName + "!");
    }
  } catch (const std::exception& failure) {
    dialogs_.ShowMessage(std::string(outputFileName) + ": " + failure.what());
  }
  // Marked only once the complete bytes are in hand, so a failed save is not taken for the saved
  // state.
  if (result.saved) rom_.history.MarkSaved(rom_.image, rom_.modified);
  result.said = Told({});
  return result;
}

}  // namespace corvale::web
