// What the web page does with a ROM, as the window does it: open a ROM from the bytes of
// a file the person chose, list and describe it, import database files, remove,
// extract, undo, redo and save to bytes. Each call returns what the window would have
// shown (its messages, in order) and the detail line that the command line prints after
// a refusal, so that the page can show both.
//
// The operations below read and write files by path, so the page puts each file it hands
// in at ScratchPath (in the module's own file system, memory in the browser), and the
// call that reads it removes it when done. Nothing here knows of the browser: the bindings
// turn these results into the page's values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "databases/import.h"
#include "databases/listing.h"
#include "databases/removal.h"
#include "lifecycle/open_report.h"
#include "lifecycle/rom.h"
#include "lifecycle/surroundings.h"
#include "lifecycle/user_dialogs.h"
#include "web/web_dialogs.h"

namespace corvale::web {

using Bytes = std::vector<std::uint8_t>;

// What the person is told after a call: the window's messages (each with the reason
// shown under it, where it came with one), and the line that says why a refusal
// happened (empty when none did).
struct Said {
  std::vector<WebDialogs::Message> messages;
  std::string detail;
};

struct OpenResult {
  bool opened = false;
  Said said;
  bool trgRepaired = false;
  std::uint32_t leadingBlockLength = 0;  // the small ROM in front, dropped at opening
  std::uint32_t romSizeAsOpened = 0;
  bool grown = false;
};

struct AddResult {
  // Nothing when the call never reached the import (a ROM image, a read error), or when a
  // Replace was refused before it (the database to replace is protected).
  std::optional<ImportOutcome> outcome;
  std::uint32_t position = 0;
  // Replace: the overlay question, when the database replaced has overlays and no answer
  // was handed in; nothing changed.
  std::optional<std::string> question;
  Said said;
};

struct RemoveResult {
  RemovalOutcome outcome = RemovalOutcome::NotListed;
  std::vector<RemovedDatabase> removed;
  // The overlay question, when it was asked and no answer was handed in: nothing changed.
  std::optional<std::string> question;
  Said said;
};

struct ExtractResult {
  std::string fileName;  // empty for a position that names no database
  Bytes bytes;
};

struct SaveResult {
  bool saved = false;
  Bytes bytes;
  Said said;
};

// The Info dialog's values, texts decoded as the window shows them.
struct RomInfo {
  std::string cardName;
  std::string manufacturer;
  std::string created;               // MM/DD/YYYY
  std::uint32_t createdSeconds = 0;  // the card's date, seconds from 1904 as it holds them
  bool buildPresent = false;
  std::string companyId;
  std::string hardwareId;
  std::string buildText;
  std::string storeName;
  std::uint32_t databases = 0;
  std::uint32_t freeBytes = 0;
  std::uint32_t headerVersion = 0;
  std::uint32_t romSize = 0;
  // Beside the ROM size where it differs, 0 where not: the ROM size the file held before
  // opening grew it; a NOR image's file length.
  std::uint32_t romSizeAsOpened = 0;
  // A NOR image: no checksum is verified, and its small ROM stays in place in front.
  bool nor = false;
  std::uint32_t storedChecksum = 0;  // as opening found them
  std::uint32_t computedChecksum = 0;
  bool trgRepaired = false;
  std::uint32_t smallRomBytes = 0;  // the small ROM in front of the card header, 0 for none
};

// A ROM text (name, type, creator) as the window shows it: UTF-8 when its bytes are,
// else decoded from code page 1252.
std::string ShownText(const std::string& bytes);

class WebSession {
 public:
  // `folder`: a folder that exists and that this session alone writes in. The session
  // is the person's side for as long as it lives (its dialogs, and `clock` for the store
  // date, the system's when empty).
  explicit WebSession(std::string folder, LocalClock clock = {});
  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;
  ~WebSession() = default;

  WebDialogs& Dialogs() { return dialogs_; }

  // Where the page puts the file of that name before the call that reads it.
  std::string ScratchPath(const std::string& fileName) const;

  // Opens the ROM file at ScratchPath(fileName) in place of any open before, as the
  // window's start-up does; a refused ROM leaves none open.
  OpenResult Open(const std::string& fileName);
  bool IsOpen() const { return open_; }
  // The ROM the page shows and edits.
  const Rom& OpenedRom() const { return rom_; }
  const std::string& RomName() const { return romName_; }

  std::vector<ListedDatabase> Databases() const;
  // The database at a directory position; nothing for a position that names none.
  std::optional<ListedDatabase> DatabaseAt(std::uint32_t position) const;
  RomInfo Info() const;

  // One file of Add, or of a drop, at ScratchPath(fileName).
  AddResult Add(const std::string& fileName);
  // The file at ScratchPath(fileName) in place of the database of the same name, type and
  // creator: the page's Replace on "Database already exists!", as the window's Replace and
  // corvale-cli edit --replace. One batch (RunEditBatch): the removal, under the removal
  // rule, and the import, all or nothing. `overlays` answers "Remove also <name>?" for a
  // database with overlays, when the page has asked it.
  AddResult Replace(const std::string& fileName, std::optional<Answer> overlays);
  // The database at `position`, under the removal rule; the answer to "Remove also
  // <name>?" when the page has asked it.
  RemoveResult Remove(std::uint32_t position, std::optional<Answer> overlays);
  // Called once a command of the page has run (an Add of several files, a Remove of
  // several databases): what it changed becomes one step of the history.
  void CommandDone();
  ExtractResult Extract(std::uint32_t position) const;

  bool Undo();
  bool Redo();
  bool CanUndo() const { return open_ && rom_.history.CanUndo(); }
  bool CanRedo() const { return open_ && rom_.history.CanRedo(); }
  bool Modified() const;

  // The edited image as the file Corvale.ROM; with `keepSmallRom`, the small ROM the file
  // was opened with back in front and the file as long as it was. The image stays open
  // and editable.
  SaveResult Save(bool keepSmallRom);

 private:
  // What the dialogs collected during the call, and the call's detail line.
  Said Told(const std::string& detail) const;

  std::string folder_;
  WebDialogs dialogs_;
  Surroundings surroundings_;
  Rom rom_;
  bool open_ = false;
  std::string romName_;
  // What opening found, for Info.
  OpenReport opened_;
};

}  // namespace corvale::web
