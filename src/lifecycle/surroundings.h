// What stays process-wide while each opened ROM is a value of its own: the person's
// dialogs (user_dialogs.h) and the local clock that stamps the store date
// (rom/store_date.h). A program hands both in once at start-up by holding a Surroundings
// for its run; a test holds one for its own span. When a Surroundings goes it puts back
// what was there before it, so they nest, and once the last has gone the process is as it
// started: no dialogs, the system's clock.
#pragma once

#include <utility>

#include "lifecycle/user_dialogs.h"
#include "rom/store_date.h"

namespace corvale {

class Surroundings {
 public:
  // `clock` empty: the system's local time.
  explicit Surroundings(UserDialogs& dialogs, LocalClock clock = {})
      : previousDialogs_(SetDialogs(&dialogs)), previousClock_(SetLocalClock(std::move(clock))) {}
  ~Surroundings() {
    SetLocalClock(std::move(previousClock_));
    SetDialogs(previousDialogs_);
  }
  Surroundings(const Surroundings&) = delete;
  Surroundings& operator=(const Surroundings&) = delete;

 private:
  UserDialogs* previousDialogs_;
  LocalClock previousClock_;
};

}  // namespace corvale
