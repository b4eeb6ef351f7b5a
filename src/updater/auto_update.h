#pragma once
// Updates the app looks for by itself. Once the main window's page has first loaded, and then
// every hour while a window can be seen (a look that fell due while none could comes when
// one is seen again), a check runs on the long-job executor when the last one is a day old (the
// record in updater/update_record.h outlives the run). An offer is told to the user, by a
// desktop notification and the main window's notice bar, unless they put that version off;
// on their word the package is downloaded with its progress in the bar, verified and
// installed, and "Restart now" replaces this instance with the installed program. A failed
// check is logged and recorded, and the next one waits (updater/schedule.h); each request of
// a check has a time limit, so a check always ends. A failed installation is shown in the
// bar with its text.
#include "shell/app.h"
#include "shell/notifications.h"
#include "shell/timer.h"
#include "updater/check.h"
#include "updater/schedule.h"
#include "updater/update_notices.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace updater {

class UpdaterPlugin;

class AutoUpdate : public std::enable_shared_from_this<AutoUpdate> {
 public:
  // `record` is where the record is kept; nothing: it lasts this run only. `dialog`: tell the
  // user of an offer (otherwise it is only logged).
  AutoUpdate(wick::App& app, const UpdaterPlugin& plugin, std::optional<std::filesystem::path> record, bool dialog);

  // Waits for the main window's first page load. UI thread, once.
  void start();

 private:
  enum class Stage { idle, offered, installing, installed, failed };

  void begin();                             // UI thread: the first check, and the hourly timer
  void check_soon();                        // any thread
  void check_if_due();                      // long-job executor
  void offer(const PendingUpdate& update);  // UI thread
  void choose(std::string_view key);        // UI thread: an answer in the bar or a notification
  void put_off();                           // UI thread
  void install();                           // long-job executor
  void fail(const wick::Notice& notice);    // any thread
  void show(const wick::Notice& notice);    // on the main window, any thread
  void hide();
  void notify(const wick::Notifications::Message& message);  // UI thread
  void save_record();                                        // long-job executor
  notices::Subject subject() const;                          // of the update at hand, under the lock

  wick::App& app_;
  const UpdaterPlugin& plugin_;
  const std::optional<std::filesystem::path> record_path_;
  const bool dialog_;
  std::optional<std::uint32_t> first_load_listener_;  // UI thread
  std::unique_ptr<wick::ui::Timer> timer_;            // UI thread

  mutable std::mutex lock_;
  UpdateRecord record_;
  bool record_read_ = false;
  bool checking_ = false;
  Stage stage_ = Stage::idle;
  std::shared_ptr<const PendingUpdate> update_;  // the one offered, installing, installed or failed
  std::mutex write_lock_;                        // one write at a time, each no older than the last
};

}  // namespace updater
