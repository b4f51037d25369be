/*
 * Keeps one ROM path and one modified flag for the whole program.
 */
#include "lifecycle/session.h"

#include <utility>

#include "rom/image.h"

namespace corvale {
namespace {
std::string romPath;
bool modified = false;
}  // namespace

// A held reference shows what SetRomPath or ResetSession later store; copy it to keep the old
// path.
const std::string& RomPath() { return romPath; }
void SetRomPath(std::string path) { romPath = std::move(path); }

bool Modified() { return modified; }
void SetModified() { modified = true; }
void ClearModified() { modified = false; }

void ResetSession() {
  romPath.clear();
  modified = false;
  ClearRomImage();
}

}  // namespace corvale
