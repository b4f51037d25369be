// Runs the real entry points on bytes that nobody vouches for: the fuzz targets and the
// regression tests of the inputs they found both call these. A fault shows as a crash or
// a sanitizer report, never as a wrong answer, so nothing here asserts.
#pragma once

#include <cstdint>
#include <span>

namespace corvale::testing {

// Treats the bytes as a ROM file: stores a checksum that matches them (so that the rest
// of the opening is reached, not only the checksum test), opens it, and when it is
// accepted lists it, removes and imports databases and saves it.
void ExerciseRomFile(std::span<const std::uint8_t> bytes);

// Treats the bytes as a database file: reads it, and imports it into a small valid ROM.
void ExerciseDatabaseFile(std::span<const std::uint8_t> bytes);

}  // namespace corvale::testing
