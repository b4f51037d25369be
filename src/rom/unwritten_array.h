// Room for values that are written before they are read, left unwritten until then, as
// std::make_unique_for_overwrite gives it: clearing a buffer that is filled at once
// costs as much as filling it. Debian's emscripten ships a C++ library without
// make_unique_for_overwrite, so the WebAssembly build needs this spelling
// (tools/check-layers holds the code to it).
#pragma once

#include <cstddef>
#include <memory>

namespace corvale {

template <typename T>
std::unique_ptr<T[]> UnwrittenArray(std::size_t count) {
  // A new[] without an initialiser leaves trivially constructible values unwritten.
  return std::unique_ptr<T[]>(
      new T[count]);  // NOLINT(cppcoreguidelines-owning-memory,modernize-make-unique)
}

}  // namespace corvale
