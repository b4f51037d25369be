// The few file operations the program needs, behind one seam. Inputs are opened for
// reading only: the program never writes to a ROM file it opens or to a database file,
// so read-only media and read-only files open normally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace corvale {

// True when the path names an existing regular file (a folder does not count).
bool IsExistingFile(const std::string& path);
// Why the path names no regular file: the system's reason when it names nothing (ENOENT
// "No such file or directory", EACCES for a folder on the way that cannot be searched),
// EISDIR for a folder, EINVAL for anything else that is not a regular file (a device, a
// pipe); empty for a regular file.
std::error_code WhyNoFile(const std::string& path);
// True when the path names anything at all: a file, a folder, a device.
bool PathExists(const std::string& path);
// The path expanded to a full path against the current folder.
std::string FullPath(const std::string& path);
// The last component of a path: what every message names a file by.
std::string FileNameOf(const std::string& path);
// Everything up to and including the last '/', or "" when there is none.
std::string FolderOf(const std::string& path);

// An existing file opened for reading. Reads that reach the end return fewer bytes than
// asked; an input/output error of the system (as distinct from the end of the file) is
// thrown as std::system_error, so that it reaches the front end's error report instead
// of passing for a malformed file.
class InputFile {
 public:
  static std::optional<InputFile> Open(const std::string& path);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  std::uint64_t Length() const;
  std::uint64_t Position() const { return position_; }
  bool AtEnd() const { return position_ >= Length(); }
  // One read call of up to `count` bytes; returns the number read.
  std::size_t Read(void* buffer, std::size_t count);

 private:
  explicit InputFile(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
  std::uint64_t position_ = 0;
};

// A file being written to replace the file at a path whole or not at all: the bytes go
// to a new temporary file in the destination's folder, which is flushed to disk and only
// then renamed over the destination. Creating one is the test of whether the destination
// can be written at all, made before anything else happens. An existing file keeps its
// permissions; a read-only one is not replaced (renaming over it would get round its
// protection). A symbolic link is written through: its target is replaced, the link stays.
// Dropped without a successful Commit, it removes its temporary file.
class ReplacementFile {
 public:
  static std::optional<ReplacementFile> Create(const std::string& path);
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  // Writes the bytes, flushes them and puts the file in the destination's place.
  bool Commit(const std::uint8_t* data, std::size_t size);

 private:
  ReplacementFile(int descriptor, std::string temporary, std::string destination, unsigned mode)
      : descriptor_(descriptor),
        temporary_(std::move(temporary)),
        destination_(std::move(destination)),
        mode_(mode) {}
  void Discard();

  int descriptor_ = -1;
  std::string temporary_;
  std::string destination_;
  unsigned mode_ = 0;
};

// Why the last ReplacementFile::Create, Commit or InputFile::Open that failed did so, as
// the system words it (ENOENT "No such file or directory", EACCES "Permission denied");
// a read-only file that is not replaced reads as EACCES, a folder as EISDIR. What a
// front end adds to "Error writing <file>!".
std::error_code LastFileError();

// The whole of a small text file (at most 1 MB: a plan of steps); nothing when it cannot
// be read or is longer, with LastFileError saying why (EFBIG for a longer one).
std::optional<std::string> ReadTextFile(const std::string& path);

// ReplacementFile::Create and Commit in one step.
bool WriteFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace corvale
