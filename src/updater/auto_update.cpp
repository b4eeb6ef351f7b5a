#include "updater/auto_update.h"

#include "shell/events.h"
#include "shell/ui_thread.h"
#include "updater/download.h"
#include "updater/install/install.h"
#include "updater/log.h"
#include "updater/plugin.h"
#include "updater/update_record.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <malloc.h>

namespace updater {
namespace {

// How often the app looks at the clock to see whether a day has passed since the last check.
// Not a day itself: a suspended machine's monotonic clock stands still, the wall clock not.
constexpr auto kLookEvery = std::chrono::hours(1);

// The limit on each request of an automatic check. An endpoint that takes the connection and
// never answers would otherwise hold the check, and with it every later one of this run.
constexpr auto kCheckTimeout = std::chrono::minutes(1);
// The limit on the download the update bar starts. The check's minute would carry into it and
// end a large package on a slow line every time; a server that never finishes the body is
// given up on after this.
constexpr auto kDownloadTimeout = std::chrono::hours(1);

std::string utc(WallClock::time_point at) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(WallClock::to_time_t(at)));
}

}  // namespace

AutoUpdate::AutoUpdate(wick::App& app, const UpdaterPlugin& plugin, std::optional<std::filesystem::path> record,
                       bool dialog)
    : app_(app), plugin_(plugin), record_path_(std::move(record)), dialog_(dialog) {}

void AutoUpdate::start() {
  const auto& windows = app_.config().windows;
  if (windows.empty()) return;
  // The check waits for the main window's page, so it never competes with the start for the
  // network.
  auto on_event = [weak = weak_from_this()](const wick::WindowEvent& event) {
    if (event.kind != wick::WindowEvent::Kind::load_finished) return;
    if (auto self = weak.lock()) self->begin();
  };
  first_load_listener_ = app_.events().listen_window(windows.front().label, std::move(on_event));
}

void AutoUpdate::begin() {
  if (!first_load_listener_) return;
  app_.events().unlisten(*std::exchange(first_load_listener_, std::nullopt));
  timer_ = std::make_unique<wick::ui::Timer>(app_.visibility(), kLookEvery, wick::ui::Timer::Repeat::again,
                                             [weak = weak_from_this()] {
                                               if (auto self = weak.lock()) self->check_soon();
                                             });
  check_soon();
}

void AutoUpdate::check_soon() {
  app_.long_jobs().submit([self = shared_from_this()] { self->check_if_due(); });
}

void AutoUpdate::check_if_due() {
  const auto now = WallClock::now();
  {
    std::lock_guard guard(lock_);
    if (!std::exchange(record_read_, true) && record_path_) record_ = read_update_record(*record_path_);
    // An update on its way in, or in and waiting for the restart, is not looked for again.
    if (checking_ || stage_ == Stage::installing || stage_ == Stage::installed) return;
    if (!check_due(record_, now)) {
      log().debug("no update check due before {}", utc(*next_check(record_)));
      return;
    }
    checking_ = true;
  }
  log().info("time for the daily update check");
  auto found = plugin_.check({.timeout = kCheckTimeout});
  // What the check's thread freed (the manifest, the TLS session) stays in that thread's
  // malloc arena otherwise, resident until the next check a day later.
  malloc_trim(0);
  WallClock::time_point next;
  {
    std::lock_guard guard(lock_);
    checking_ = false;
    record_check(record_, found.has_value(), WallClock::now());
    next = *next_check(record_);
  }
  save_record();
  if (!found) {
    log().error("the update check failed: {}; the next one is due at {}", found.error().message, utc(next));
    return;
  }
  if (!*found) {
    log().info("no update available");
    return;
  }
  const auto& update = **found;
  if (!dialog_) {
    log().info("update {} is available", update.version);
    return;
  }
  {
    std::lock_guard guard(lock_);
    const auto version = support::semver::parse(update.version);
    if (version && !should_announce(record_, *version, now)) {
      log().info("update {} is not announced: it was put off until {}", update.version,
                 utc(record_.put_off->at + kPutOffFor));
      return;
    }
  }
  wick::ui::post([self = shared_from_this(), offered = std::move(**found)] { self->offer(offered); });
}

void AutoUpdate::offer(const PendingUpdate& update) {
  {
    std::lock_guard guard(lock_);
    // The user saw this offer already and has not answered; a new one replaces it.
    if (stage_ == Stage::offered && update_->version == update.version) return;
    if (stage_ == Stage::installing || stage_ == Stage::installed) return;
    stage_ = Stage::offered;
    update_ = std::make_shared<const PendingUpdate>(update);
  }
  log().info("announcing update {}", update.version);
  const notices::Subject about{app_.config().product_name, update.version};
  notify(notices::offered_message(about, update.body));
  show(notices::offered(about));
}

void AutoUpdate::choose(std::string_view key) {
  std::unique_lock guard(lock_);
  if (key == notices::kInstall && (stage_ == Stage::offered || stage_ == Stage::failed)) {
    stage_ = Stage::installing;
    guard.unlock();
    app_.long_jobs().submit([self = shared_from_this()] { self->install(); });
  } else if (key == notices::kLater && stage_ == Stage::offered) {
    guard.unlock();
    put_off();
  } else if (key == notices::kLater && stage_ == Stage::installed) {
    guard.unlock();
    hide();  // the next start runs the new version
  } else if (key == notices::kRestart && stage_ == Stage::installed) {
    const auto program = update_->install_target;
    const auto about = subject();
    guard.unlock();
    // Returns only when the program cannot be started; this instance then runs on.
    auto restarted = app_.restart_as(program);
    log().error("could not restart: {}", restarted.error().message);
    show(notices::not_restarted(about, restarted.error().message));
  } else if (key == notices::kClose) {
    if (stage_ == Stage::failed) stage_ = Stage::idle;
    guard.unlock();
    hide();
  }
}

void AutoUpdate::put_off() {
  const auto now = WallClock::now();
  std::string version;
  {
    std::lock_guard guard(lock_);
    version = update_->version;
    record_.put_off = UpdateRecord::PutOff{version, now};
    stage_ = Stage::idle;
    update_.reset();
  }
  log().info("update {} put off until {}", version, utc(now + kPutOffFor));
  hide();
  app_.long_jobs().submit([self = shared_from_this()] { self->save_record(); });
}

void AutoUpdate::install() {
  std::shared_ptr<const PendingUpdate> update;
  notices::Subject about;
  {
    std::lock_guard guard(lock_);
    update = update_;
    about = subject();
  }
  log().info("installing update {}", update->version);
  show(notices::downloading(about, std::nullopt));
  std::uint64_t received = 0;
  int shown_percent = -1;
  auto package = download(
      *update, {.headers = std::nullopt, .timeout = kDownloadTimeout},
      {.on_chunk =
           [&](std::size_t length, std::optional<std::uint64_t> total) {
             received += length;
             if (!total || *total == 0) return;
             const auto fraction = std::min(1.0, static_cast<double>(received) / static_cast<double>(*total));
             // One step in the bar per percent: more is work for nobody to see.
             if (const int percent = static_cast<int>(fraction * 100); percent != std::exchange(shown_percent, percent))
               show(notices::downloading(about, fraction));
           },
       .on_finish = {}});
  if (!package) return fail(notices::failed(about, package.error().message));

  show(notices::installing(about));
  if (auto installed = updater::install(plugin_.installation().package_kind, package->bytes(), update->install_target,
                                        update->offer);
      !installed)
    return fail(notices::failed(about, installed.error().message));
  {
    std::lock_guard guard(lock_);
    stage_ = Stage::installed;
  }
  log().info("installed update {}", update->version);
  show(notices::installed(about));
  wick::ui::post([self = shared_from_this(), about] { self->notify(notices::installed_message(about)); });
}

void AutoUpdate::fail(const wick::Notice& notice) {
  {
    std::lock_guard guard(lock_);
    stage_ = Stage::failed;
  }
  log().error("{}", notice.text);
  show(notice);
}

void AutoUpdate::show(const wick::Notice& notice) {
  if (auto window = app_.main_window())
    window->show_notice(notice, [weak = weak_from_this()](std::string_view key) {
      if (auto self = weak.lock()) self->choose(key);
    });
}

void AutoUpdate::hide() {
  if (auto window = app_.main_window()) window->hide_notice();
}

void AutoUpdate::notify(const wick::Notifications::Message& message) {
  app_.notifications()->show(message, [weak = weak_from_this()](std::string_view key) {
    if (auto self = weak.lock()) self->choose(key);
  });
}

void AutoUpdate::save_record() {
  if (!record_path_) return;
  std::lock_guard writing(write_lock_);
  UpdateRecord record;
  {
    std::lock_guard guard(lock_);
    record = record_;
  }
  if (auto written = write_update_record(*record_path_, record); !written)
    log().warn("could not save the update record {}: {}", record_path_->string(), written.error().message);
}

notices::Subject AutoUpdate::subject() const { return {app_.config().product_name, update_->version}; }

}  // namespace updater
