/*
 * Keeps one process-wide, unowned pointer to the front end, swapped by SetDialogs and read by
 * Dialogs.
 */
#include "lifecycle/user_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace corvale {
namespace {
UserDialogs* installed = nullptr;
}  // namespace

UserDialogs& Dialogs() {
  // A reference cannot stand for null, so a call before installation ends the process.
  if (installed == nullptr) {
    std::fputs("corvale: no user dialogs installed\n", stderr);
    std::abort();
  }
  return *installed;
}

UserDialogs* SetDialogs(UserDialogs* dialogs) { return std::exchange(installed, dialogs); }

}  // namespace corvale
