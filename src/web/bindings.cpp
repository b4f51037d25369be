// The module's face to the page: one session, and each call's result as a plain
// JavaScript object. Byte arrays cross as Uint8Array copies.
#include <emscripten/bind.h>
#include <emscripten/val.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "databases/attributes.h"
#include "web/web_session.h"

namespace corvale::web {
namespace {

using emscripten::val;

// The scratch folder of the module's file system, in memory.
constexpr const char* scratchFolder = "/corvale";

// The static is filled on the first call, so the umask and the folder are in place before the
// session exists and before PlaceFile writes its first file. With a mask of 022 a file asked for
// as 0666 gets 0644, which its owner can read.
WebSession& Session() {
  static const std::unique_ptr<WebSession> session = [] {
    // Emscripten starts with a umask of 0777, which would give every file the session
    // writes no permissions, and the module's file system then refuses to read it back.
    ::umask(022);
    ::mkdir(scratchFolder, 0700);
    return std::make_unique<WebSession>(scratchFolder);
  }();
  return *session;
}

// Puts the page's bytes where the session reads the file of that name. The file system
// takes the array itself (canOwn), so a file of megabytes costs no copy: the page hands in
// a fresh array for every call and never touches it again.
void PlaceFile(const std::string& fileName, const val& bytes) {
  // ScratchPath is the mapping the session applies to the same name, so the write here and the
  // read there meet at one path. FS has to be reachable as a property of the module object for
  // this to work.
  val options = val::object();
  options.set("canOwn", true);
  val::module_property("FS").call<void>("writeFile", Session().ScratchPath(fileName), bytes,
                                        options);
}

// The memory view only points into the module's heap, which may move when it grows and whose bytes
// go away with the vector. Constructing a Uint8Array from it copies them, so the page may keep the
// result.
val ToJs(const Bytes& bytes) {
  return val::global("Uint8Array").new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

// The base of most results: a call turns what was said into an object first, then sets its own
// fields on it. Those fields must not be named "messages" or "detail", or they would overwrite
// these.
val ToJs(const Said& said) {
  val messages = val::array();
  for (const WebDialogs::Message& message : said.messages) {
    val entry = val::object();
    entry.set("text", message.text);
    entry.set("detail", message.detail);
    messages.call<void>("push", entry);
  }
  val object = val::object();
  object.set("messages", messages);
  object.set("detail", said.detail);
  return object;
}

// These strings are what the page compares against, so they must stay as they are when an
// enumerator is renamed. Without a default label a compiler can warn of an enumerator left out;
// the return after the switch covers a value outside the enumeration.
const char* OutcomeName(ImportOutcome outcome) {
  switch (outcome) {
    case ImportOutcome::Imported:
      return "imported";
    case ImportOutcome::RomImage:
      return "romImage";
    case ImportOutcome::Unreadable:
      return "unreadable";
    case ImportOutcome::Duplicate:
      return "duplicate";
    case ImportOutcome::NoRoom:
      return "noRoom";
  }
  return "unreadable";
}

// Built like the import names above, with "notListed" for a value outside the enumeration.
const char* OutcomeName(RemovalOutcome outcome) {
  switch (outcome) {
    case RemovalOutcome::Removed:
      return "removed";
    case RemovalOutcome::Refused:
      return "refused";
    case RemovalOutcome::NotListed:
      return "notListed";
    case RemovalOutcome::Cancelled:
      return "cancelled";
  }
  return "notListed";
}

// "yes", "no", "cancel", or anything else for no answer (the question is then returned).
std::optional<Answer> AnswerNamed(const std::string& name) {
  // The comparison is exact: "Yes" with a capital counts as no answer.
  if (name == "yes") return Answer::Yes;
  if (name == "no") return Answer::No;
  if (name == "cancel") return Answer::Cancel;
  return std::nullopt;
}

// The bytes must be placed before the session is asked, since it knows the file by name only. It
// removes the scratch file again before it returns, so every call brings its bytes anew.
val Open(const std::string& fileName, const val& bytes) {
  PlaceFile(fileName, bytes);
  const OpenResult result = Session().Open(fileName);
  val object = ToJs(result.said);
  object.set("opened", result.opened);
  object.set("trgRepaired", result.trgRepaired);
  object.set("leadingBlockLength", result.leadingBlockLength);
  object.set("romSizeAsOpened", result.romSizeAsOpened);
  object.set("grown", result.grown);
  return object;
}

// The texts from the ROM go through ShownText because a std::string crosses to JavaScript as
// UTF-8, and the raw bytes need not be valid UTF-8.
val Row(const ListedDatabase& db) {
  val row = val::object();
  row.set("position", db.position);
  row.set("name", ShownText(db.name));
  row.set("type", ShownText(db.type));
  row.set("creator", ShownText(db.creator));
  row.set("size", db.size);
  row.set("kind", std::string(db.Kind()));
  row.set("attributes", db.attributes);
  row.set("attributeText", AttributeText(db.attributes));
  row.set("version", db.version);
  row.set("created", db.created);
  row.set("modified", db.modified);
  row.set("backedUp", db.backedUp);
  row.set("modificationNumber", db.modificationNumber);
  row.set("uniqueIdSeed", db.uniqueIdSeed);
  row.set("records", db.records);
  row.set("appInfoSize", db.appInfoSize);
  row.set("sortInfoSize", db.sortInfoSize);
  row.set("headerOffset", db.headerOffset);
  row.set("protected", db.protection.Protected());
  row.set("protection", db.protection.Text());
  return row;
}

// A snapshot: the rows do not follow later edits, so the page has to ask again after a change.
// With no ROM open the array is empty.
val Databases() {
  val rows = val::array();
  for (const ListedDatabase& db : Session().Databases()) rows.call<void>("push", Row(db));
  return rows;
}

// Positions count from 1. One outside the list, or any position while no ROM is open, gives null.
val DatabaseAt(std::uint32_t position) {
  const std::optional<ListedDatabase> db = Session().DatabaseAt(position);
  return db ? Row(*db) : val::null();
}

// Copies the session's figures field by field. With no ROM open they are those of a RomInfo as
// constructed, so the page should look at the "open" field of State first.
val Info() {
  const RomInfo info = Session().Info();
  val object = val::object();
  object.set("cardName", info.cardName);
  object.set("manufacturer", info.manufacturer);
  object.set("created", info.created);
  object.set("createdSeconds", info.createdSeconds);
  object.set("buildPresent", info.buildPresent);
  object.set("companyId", info.companyId);
  object.set("hardwareId", info.hardwareId);
  object.set("buildText", info.buildText);
  object.set("storeName", info.storeName);
  object.set("databases", info.databases);
  object.set("freeBytes", info.freeBytes);
  object.set("headerVersion", info.headerVersion);
  object.set("romSize", info.romSize);
  object.set("romSizeAsOpened", info.romSizeAsOpened);
  object.set("nor", info.nor);
  object.set("storedChecksum", info.storedChecksum);
  object.set("computedChecksum", info.computedChecksum);
  object.set("trgRepaired", info.trgRepaired);
  object.set("smallRomBytes", info.smallRomBytes);
  return object;
}

val Add(const std::string& fileName, const val& bytes) {
  PlaceFile(fileName, bytes);
  const AddResult result = Session().Add(fileName);
  val object = ToJs(result.said);
  // Null means that no outcome was reached: no ROM was open, or reading the file threw, and then
  // the messages tell why.
  object.set("outcome",
             result.outcome ? val(std::string(OutcomeName(*result.outcome))) : val::null());
  object.set("position", result.position);
  return object;
}

// May take two calls. The first can hand in no answer; if "question" then comes back as a text,
// the page asks it and calls again with "yes", "no" or "cancel". The second call needs a fresh
// array of the same bytes, because the first array was given to the file system and its scratch
// file is gone.
val Replace(const std::string& fileName, const val& bytes, const std::string& overlays) {
  PlaceFile(fileName, bytes);
  const AddResult result = Session().Replace(fileName, AnswerNamed(overlays));
  val object = ToJs(result.said);
  object.set("outcome",
             result.outcome ? val(std::string(OutcomeName(*result.outcome))) : val::null());
  object.set("position", result.position);
  object.set("question", result.question ? val(*result.question) : val::null());
  return object;
}

// Works in the same two steps as Replace, but without bytes to hand in again. The outcome is never
// null here, so a waiting question has to be recognised by "question" and not by the outcome.
val Remove(std::uint32_t position, const std::string& overlays) {
  const RemoveResult result = Session().Remove(position, AnswerNamed(overlays));
  val object = ToJs(result.said);
  object.set("outcome", std::string(OutcomeName(result.outcome)));
  object.set("question", result.question ? val(*result.question) : val::null());
  val removed = val::array();
  for (const RemovedDatabase& db : result.removed) {
    val entry = val::object();
    entry.set("position", db.position);
    entry.set("name", ShownText(db.name));
    entry.set("size", db.size);
    removed.call<void>("push", entry);
  }
  object.set("removed", removed);
  return object;
}

// For a position outside the list the name and the array are both empty; no message is collected.
val Extract(std::uint32_t position) {
  const ExtractResult result = Session().Extract(position);
  val object = val::object();
  object.set("fileName", result.fileName);
  object.set("bytes", ToJs(result.bytes));
  return object;
}

// The page must look at "saved" before it uses the bytes: a file that was read back short leaves
// some bytes here with "saved" false.
val Save(bool keepSmallRom) {
  const SaveResult result = Session().Save(keepSmallRom);
  val object = ToJs(result.said);
  object.set("saved", result.saved);
  object.set("bytes", ToJs(result.bytes));
  return object;
}

val State() {
  WebSession& session = Session();
  val object = val::object();
  object.set("open", session.IsOpen());
  object.set("romName", session.RomName());
  object.set("modified", session.Modified());
  object.set("canUndo", session.CanUndo());
  object.set("canRedo", session.CanRedo());
  return object;
}

// Add, Replace and Remove leave the history alone; the page calls CommandDone when its command is
// complete. Three files added by one command are thus three calls of Add and a single CommandDone.
bool Undo() { return Session().Undo(); }
void CommandDone() { Session().CommandDone(); }
bool Redo() { return Session().Redo(); }

// The page's function that receives the checksum's progress, or undefined for none.
void SetChecksumProgress(const val& callback) {
  // An empty sink makes WebDialogs hand out a progress object that reports nothing, so the
  // checksum needs no test of its own.
  if (callback.isUndefined() || callback.isNull()) {
    Session().Dialogs().SetChecksumSink({});
    return;
  }
  // The lambda holds its own copy of the handle, which keeps the JavaScript function alive after
  // this call returns. It runs in the middle of a later module call, before that call has its
  // result.
  Session().Dialogs().SetChecksumSink(
      [callback](std::uint32_t position, std::uint32_t maximum) { callback(position, maximum); });
}

}  // namespace
}  // namespace corvale::web

// The quoted names are the ones the page calls on the module; renaming a C++ function is free,
// renaming a string breaks the page.
EMSCRIPTEN_BINDINGS(corvale) {
  using namespace corvale::web;
  emscripten::function("open", &Open);
  emscripten::function("databases", &Databases);
  emscripten::function("databaseAt", &DatabaseAt);
  emscripten::function("commandDone", &CommandDone);
  emscripten::function("info", &Info);
  emscripten::function("add", &Add);
  emscripten::function("replace", &Replace);
  emscripten::function("remove", &Remove);
  emscripten::function("extract", &Extract);
  emscripten::function("save", &Save);
  emscripten::function("state", &State);
  emscripten::function("undo", &Undo);
  emscripten::function("redo", &Redo);
  emscripten::function("setChecksumProgress", &SetChecksumProgress);
}
