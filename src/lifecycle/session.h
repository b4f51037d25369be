// The process-wide values of one editing session: the path of the opened ROM and the
// modified flag, which decides whether closing writes the image. Edits set the flag;
// only undoing every edit back to the image as opened clears it again.
#pragma once

#include <string>

namespace corvale {

const std::string& RomPath();
void SetRomPath(std::string path);

bool Modified();
void SetModified();
void ClearModified();

// Returns the session to its state at process start (empty path, flag clear, image all
// zero). For tests and for front ends that open several ROMs in one process.
void ResetSession();

}  // namespace corvale
