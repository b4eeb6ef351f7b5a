#pragma once
// The builds the tests run watch the UI thread's loop: a turn of the default main context
// that keeps the thread longer than the limit is logged once it ends, with how long it took
// and the thread's stack from the moment it passed the limit. The UI thread must never wait
// on the disk, a process or D-Bus, so such a turn is a bug the end-to-end flows fail on.
//
// A turn is the UI thread's time from one poll's return to the next poll's start. The time
// the thread sat on a run queue waiting for a CPU is not its own: a machine busy with other
// work (CI runs a linter beside the suite on two cores) must not make the app look slow.
#include <chrono>
#include <memory>
#include <string_view>

namespace wick {

// How long one turn may keep the UI thread, its waits for a CPU not counted. The sanitized
// build runs unoptimised and instrumented code, several times slower.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::milliseconds kUiTurnLimit{200};
#else
inline constexpr std::chrono::milliseconds kUiTurnLimit{50};
#endif

// What a long turn's log line starts with.
inline constexpr std::string_view kLongUiTurn = "long UI turn";

class UiTurnWatchdog {
 public:
  // Watches the calling thread's turns of the default main context until it goes away; the
  // turn that is running then ends there. One watchdog at a time.
  explicit UiTurnWatchdog(std::chrono::nanoseconds limit = kUiTurnLimit);
  ~UiTurnWatchdog();
  UiTurnWatchdog(const UiTurnWatchdog&) = delete;
  UiTurnWatchdog& operator=(const UiTurnWatchdog&) = delete;

 private:
  struct Watch;
  std::unique_ptr<Watch> watch_;
};

}  // namespace wick
