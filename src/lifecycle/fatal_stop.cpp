#include "lifecycle/fatal_stop.h"

#include "lifecycle/user_dialogs.h"

namespace corvale {

void FatalStop(const std::string& message) {
  if (!message.empty()) Dialogs().ShowMessage(message);
}

}  // namespace corvale
