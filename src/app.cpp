#include "app.h"

#include "bridge/bridge.h"
#include "browsing/browsing.h"
#include "context/context.h"
#include "deep_link/plugin.h"
#include "opener/plugin.h"
#include "shell/runtime.h"
#include "single_instance/plugin.h"
#include "support/log.h"
#include "support/panic.h"
#include "support/process_args.h"
#include "updater/plugin.h"
#include "window_state/plugin.h"

#include <malloc.h>
#include <pthread.h>

#include <fmt/format.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <latch>
#include <optional>

namespace vantle {
namespace {

constexpr std::size_t kContextStackSize = std::size_t{8} * 1024 * 1024;
constexpr int kOwnMappingFrom = 1024 * 1024;

// The generated context is built on a thread of its own with an 8 MiB stack while the main
// thread waits, so the UI thread's stack never has to hold it.
context::GeneratedContext build_context_on_own_thread() {
  struct Job {
    std::optional<context::GeneratedContext> result;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackSize);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        pthread_setname_np(pthread_self(), "context-create");
        try {
          static_cast<Job*>(data)->result = context::make_generated_context();
        } catch (const std::exception& error) {
          support::report_panic(error.what());
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (started != 0)
    support::panic(fmt::format("unable to create thread with 8MiB stack: Os {{ code: {}, message: \"{}\" }}", started,
                               std::strerror(started)));
  pthread_join(thread, nullptr);
  if (!job.result) support::panic("the generated context panicked during creation");
  return std::move(*job.result);
}

// Opened once the set-up hook has run. Two first launches at once both get past the launcher,
// and the one whose guard loses hands over while the other is still starting: its call waits
// here, so its link finds the main window and the link-event handler instead of getting lost.
std::latch& set_up_done() {
  static std::latch latch(1);
  return latch;
}

}  // namespace

support::Result<> setup(wick::App& app) {
  if (auto* deep_link = app.plugin<deep_link::DeepLinkPlugin>()) deep_link->register_all_schemes(app);
  set_up_done().count_down();
  return {};
}

void on_second_instance(wick::App& app, const std::vector<std::string>& argv, const std::string&) {
  set_up_done().wait();
  const LinkEventNavigations announced;
  if (auto* deep_link = app.plugin<deep_link::DeepLinkPlugin>()) deep_link->handle_launch_arguments(argv);
  std::string rendered;
  for (const auto& arg : argv)
    rendered += fmt::format("{}{}", rendered.empty() ? "" : ", ", nlohmann::json(arg).dump());
  support::log::lib().info("second instance launched with args=[{}]", rendered);
  auto main = app.main_window();
  if (!main) return;
  main->show();
  main->set_focus();
  // The link event above only fires for a link that is the only argument; this step takes the
  // first link among several. Byte-for-byte and case-sensitive: unlike the link event, it takes
  // only the canonical lower-case prefix. A link the event has followed already is not loaded
  // again: a second load of the same address cancels the first inside the engine, and a
  // service worker answering the first then fails it.
  const auto link = std::ranges::find_if(argv, [](const std::string& arg) { return arg.starts_with("vantle://"); });
  if (link == argv.end()) return;
  if (const auto address = deep_link_address(*link); address && announced.contains(*address)) {
    support::log::lib().debug("the link event has followed {} already", address->href());
    return;
  }
  navigate_to_deep_link(*main, *link);
}

namespace {

// A `vantle` link that a page opened takes the road of one the desktop hands over.
void follow_app_link(wick::App& app, const std::string& link) {
  if (auto* deep_link = app.plugin<deep_link::DeepLinkPlugin>())
    deep_link->handle_launch_arguments({app.args().empty() ? std::string() : app.args().front(), link});
}

}  // namespace

AppParts make_app_parts() {
  auto browsing = browsing::make_browsing({follow_app_link});
  AppParts parts;
  parts.plugins.push_back(std::make_unique<single_instance::SingleInstancePlugin>(on_second_instance));
  parts.plugins.push_back(std::make_unique<deep_link::DeepLinkPlugin>());
  parts.plugins.push_back(std::make_unique<updater::UpdaterPlugin>());
  parts.plugins.push_back(std::make_unique<opener::OpenerPlugin>());
  parts.plugins.push_back(std::make_unique<window_state::WindowStatePlugin>());
  parts.plugins.push_back(std::move(browsing.plugin));
  parts.extensions.push_back(std::make_unique<wick::bridge::Bridge>());
  parts.extensions.push_back(std::move(browsing.extension));
  return parts;
}

void run() {
  // Pictures of the window (a 1400 x 900 one is 5 MB) are decoded, drawn and encoded a few
  // times a run, each time on another thread: blocks that large get their own mapping and go
  // back to the system when freed, instead of staying in a thread's heap until its next use.
  // A fixed threshold also keeps glibc from raising it after the first such block is freed.
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
  support::log::init_from_environment();
  auto context = build_context_on_own_thread();
  auto parts = make_app_parts();
  wick::Builder builder;
  for (auto& plugin : parts.plugins) builder.plugin(std::move(plugin));
  for (auto& extension : parts.extensions) builder.extension(std::move(extension));
  auto built = builder.setup(setup).build(std::move(context), support::process_args());
  if (!built)
    support::panic(fmt::format("error while running vantle desktop: Error {{ message: {} }}",
                               nlohmann::json(built.error().message).dump()));
  // Listening before the loop starts: the program's own link is announced when the main
  // window is ready, before its view exists, and so becomes the view's first page.
  auto& app = (*built)->app();
  app.events().listen("deep-link://new-url", {}, [&app](const wick::Event& event) { on_deep_link_event(app, event); });
  (*built)->run();
}

}  // namespace vantle
