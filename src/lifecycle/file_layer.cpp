/*
 * Reads and replaces files through POSIX calls. Opening, replacing and ReadTextFile report a
 * failure by an empty or false result and leave the reason in lastFileError, while InputFile's
 * Length and Read throw. A replacement takes two calls in order: Create checks the destination and
 * makes a temporary file beside it, then Commit fills that file and renames it. Discard, run by
 * Commit and by the destructor, removes a temporary file that was not renamed.
 */
#include "lifecycle/file_layer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace corvale {
namespace {

// A success does not clear this, so it tells something only right after a failure.
std::error_code lastFileError;

// Notes errno (or the given reason) as the last failure and answers nothing.
std::nullopt_t Failed(int reason = errno) {
  // The default argument reads errno when Failed is called, so no call that may change errno can
  // come between the failing call and this one.
  lastFileError = std::error_code(reason, std::generic_category());
  return std::nullopt;
}

[[noreturn]] void ThrowSystemError(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A write may take only part of the bytes: of 10 asked, 4 written leave 6 for the next turn. On
// false, errno holds the reason.
bool WriteAll(int descriptor, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A result of 0 sets no errno, so a reason is supplied here; trying again might never end.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

// stat follows symbolic links, so a link to a regular file counts and a dangling one does not.
bool IsExistingFile(const std::string& path) {
  struct stat status {};
  return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::error_code WhyNoFile(const std::string& path) {
  struct stat status {};
  if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  if (::stat(path.c_str(), &status) != 0) return {errno, std::generic_category()};
  if (S_ISREG(status.st_mode)) return {};
  return std::make_error_code(S_ISDIR(status.st_mode) ? std::errc::is_a_directory
                                                      : std::errc::invalid_argument);
}

bool PathExists(const std::string& path) {
  struct stat status {};
  return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

std::string FullPath(const std::string& path) {
  // Each failure falls back to a less resolved form: first the path as given, later the absolute
  // path with its folder unresolved.
  std::error_code error;
  const auto full = std::filesystem::absolute(path, error);
  if (error) return path;
  // The folder is resolved by the system, so that ".." after a symbolic link leads where
  // the system takes it and the file that was tested is the file that is opened; the last
  // component stays as given, so a link to a ROM keeps its own name and folder.
  const auto folder = std::filesystem::weakly_canonical(full.parent_path(), error);
  if (error) return full.string();
  return (folder / full.filename()).string();
}

std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The slash is kept so that a file name can be appended directly: "roms/a.rom" gives "roms/", and
// "a.rom" gives "", the current folder.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::optional<InputFile> InputFile::Open(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return Failed();
  return InputFile(descriptor);
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
InputFile::InputFile(InputFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), position_(other.position_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    position_ = other.position_;
  }
  return *this;
}

InputFile::~InputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

// Asked of the system on each call, so the answer, and AtEnd with it, follows a file whose length
// changes while open.
std::uint64_t InputFile::Length() const {
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) ThrowSystemError("cannot take the file's length");
  return static_cast<std::uint64_t>(status.st_size);
}

std::size_t InputFile::Read(void* buffer, std::size_t count) {
  // A regular file returns short counts only at its end; a signal may interrupt it.
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(descriptor_, bytes + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError("cannot read the file");
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  position_ += done;
  return done;
}

std::optional<ReplacementFile> ReplacementFile::Create(const std::string& path) {
  std::string destination = path;
  struct stat link {};
  // lstat looks at the link itself. Renaming over the link would replace it, so the resolved path
  // becomes the destination.
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code error;
    const auto target = std::filesystem::weakly_canonical(path, error);
    if (error) return Failed(error.value());
    destination = target.string();
  }

  // umask can be read only by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The mode for a new file: a mask of 022 gives 0644. An existing destination's permission bits
  // take its place below.
  mode_t mode = 0666 & ~mask;
  struct stat existing {};
  if (::stat(destination.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return Failed(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
    // Tested apart from access, which lets a privileged user write even to a file without write
    // bits.
    if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Failed(EACCES);
    if (::access(destination.c_str(), W_OK) != 0) return Failed();
    mode = existing.st_mode & 0777;
  }

  // The same folder keeps both names on one file system, which rename requires. mkstemp writes the
  // final name over the X's, hence the writable, null-terminated copy.
  const std::string pattern = FolderOf(destination) + ".Corvale-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = ::mkstemp(name.data());
  if (descriptor < 0) return Failed();
  return ReplacementFile(descriptor, name.data(), std::move(destination), mode);
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      temporary_(std::move(other.temporary_)),
      destination_(std::move(other.destination_)),
      mode_(other.mode_) {
  // A moved-from string may still hold text, and the source's destructor would then unlink the
  // file that now belongs here.
  other.temporary_.clear();
}

ReplacementFile::~ReplacementFile() { Discard(); }

// May run repeatedly: the descriptor becomes -1 and the name empty, so a second call does nothing.
void ReplacementFile::Discard() {
  if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

// Works once per object: the descriptor is given up whatever the outcome, and a second call fails
// with EBADF.
bool ReplacementFile::Commit(const std::uint8_t* data, std::size_t size) {
  if (descriptor_ < 0 || temporary_.empty()) {
    Failed(EBADF);
    return false;
  }
  // Each step notes the system's reason the moment it fails.
  const auto step = [](bool done) {
    if (!done) Failed();
    return done;
  };
  // The data is flushed before the rename, so the destination's name is not given to bytes still
  // waiting to reach the disk.
  bool good = step(WriteAll(descriptor_, data, size)) && step(::fsync(descriptor_) == 0);
  // mkstemp creates the file for its owner alone, so the intended mode is set here.
  good = good && step(::fchmod(descriptor_, static_cast<mode_t>(mode_)) == 0);
  const bool closed = ::close(std::exchange(descriptor_, -1)) == 0;
  // A failed close is noted only when all before it succeeded; otherwise it would hide the first
  // reason.
  if (good && !closed) Failed();
  good = good && closed;
  good = good && step(::rename(temporary_.c_str(), destination_.c_str()) == 0);
  // After the rename the temporary name is no longer ours, and an empty one keeps Discard from
  // unlinking it.
  if (good) temporary_.clear();
  Discard();
  return good;
}

std::error_code LastFileError() { return lastFileError; }

std::optional<std::string> ReadTextFile(const std::string& path) {
  constexpr std::uint64_t longest = 1 << 20;
  // Tested before opening, because opening a pipe for reading can block and a folder can be opened
  // but not read.
  if (const std::error_code why = WhyNoFile(path)) return Failed(why.value());
  std::optional<InputFile> file = InputFile::Open(path);
  if (!file) return std::nullopt;
  try {
    if (file->Length() > longest) return Failed(EFBIG);
    std::string text(static_cast<std::size_t>(file->Length()), '\0');
    // Cut to what was read, in case the file shrank after its length was taken.
    text.resize(file->Read(text.data(), text.size()));
    return text;
  } catch (const std::system_error& error) {
    return Failed(error.code().value());
  }
}

bool WriteFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::optional<ReplacementFile> file = ReplacementFile::Create(path);
  // When Commit fails it has already removed the temporary file, and LastFileError holds the
  // reason for either failure.
  return file && file->Commit(data, size);
}

}  // namespace corvale
