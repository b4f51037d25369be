// The end of a run that cannot go on: no ROM was chosen at start-up, or the one chosen
// was refused or could not be read. Nothing has been edited, so nothing is written.
#pragma once

#include <string>

namespace corvale {

// The exit code of a run that ended through FatalStop.
inline constexpr int fatalStopExitCode = 1;

// Tells the person why the run ends, with the detail under the message (nothing when
// the message is empty, as after they cancelled the choice of a ROM). The caller then ends the run
// with fatalStopExitCode, without the question about unsaved edits: nothing is written, whatever
// the modified flag says. The process itself goes on, so a test that reaches it goes on too.
void FatalStop(const std::string& message, const std::string& detail = {});

}  // namespace corvale
