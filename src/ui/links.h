// Who wrote the program, as the About dialog names it. Settings of the project, kept in
// one place.
#pragma once

namespace corvale {

inline constexpr const char* authorName = "The Corvale developers";

}  // namespace corvale
