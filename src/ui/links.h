// The About dialog's two links: who wrote the program and where new releases appear.
// Settings of the project, kept in one place.
#pragma once

namespace corvale {

inline constexpr const char* authorName = "The Corvale developers";
inline constexpr const char* authorMailTarget = "mailto:corvale@example.org";
inline constexpr const char* releasePageAddress = "https://example.org/corvale/releases";

}  // namespace corvale
