#include <cstdlib>

#include "lifecycle/start_up.h"
#include "lifecycle/user_dialogs.h"

namespace corvale {

void FatalStop(const std::string& message) {
  if (!message.empty()) Dialogs().ShowMessage(message);
  // The close rule does not run on this path, so nothing is written.
  std::exit(1);
}

}  // namespace corvale
