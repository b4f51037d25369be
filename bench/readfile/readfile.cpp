// Reads the named file whole into memory, in one read, and exits: the least any program
// that checks a ROM file must do.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: corvale-readfile FILE\n", stderr);
    return 2;
  }
  const int descriptor = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    std::perror(argv[1]);
    return 1;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(descriptor);
  // Use the bytes, so that the read cannot be left out.
  unsigned sum = 0;
  for (std::size_t i = 0; i < done; i += 4096) sum += bytes[i];
  return done == bytes.size() && sum != 0xFFFFFFFFu ? 0 : 1;
}
