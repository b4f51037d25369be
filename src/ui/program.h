// The corvale program: the application titled "Corvale", its main window, the event
// loop, and the exit code (0 once the window has closed; fatalStopExitCode when the
// start-up ended the run).
#pragma once

namespace corvale {

// Settings that must be made before the application object exists: forms are laid out
// in pixels and never rescaled.
void PrepareToolkit();

int RunCorvale(int& argc, char** argv);

}  // namespace corvale
