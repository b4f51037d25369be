/*
 * Keeps one unowned pointer to the front end; asking for it before SetDialogs has installed one
 * ends the process.
 */
#include "lifecycle/user_dialogs.h"

#include <cstdio>
#include <cstdlib>

namespace corvale {
namespace {
UserDialogs* installed = nullptr;
}  // namespace

UserDialogs& Dialogs() {
  if (installed == nullptr) {
    std::fputs("corvale: no user dialogs installed\n", stderr);
    std::abort();
  }
  return *installed;
}

void SetDialogs(UserDialogs* dialogs) { installed = dialogs; }

}  // namespace corvale
