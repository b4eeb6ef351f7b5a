/*
 * Takes a page's call from its key check to its answer. dispatch compares the invoke key, works
 * out whether the caller is local content, serves channel fetches, applies the access check, and
 * only then looks the command up and runs it. A key mismatch ends without an answer; the later
 * refusals answer with a failure. The route table is filled at the first lookup and serves the
 * following ones.
 */
#include "bridge/dispatcher.h"

#include "bridge/page_url.h"
#include "bridge/scripts.h"
#include "bridge/text.h"
#include "support/log.h"

#include <fmt/format.h>

#include <cstdio>

namespace wick::bridge {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

Answer failure(std::string message) { return {false, Json(std::move(message))}; }

// Compares in time that depends on the length only, so a page cannot learn the key from how
// quickly wrong guesses are refused.
bool same_key(std::string_view received, std::string_view expected) {
  if (received.size() != expected.size()) return false;
  unsigned char difference = 0;
  // Collects the differing bits of all bytes without leaving early: 'a' against 'b' leaves 0x03
  // set, and no later match clears it.
  for (std::size_t i = 0; i < expected.size(); ++i) difference |= static_cast<unsigned char>(received[i] ^ expected[i]);
  return difference == 0;
}

// A command that throws is a bug in it; the call is rejected rather than the process ended.
Answer run(const Command& command, const Call& call) {
  try {
    auto result = command.run(call);
    if (!result) return failure(std::move(result.error().message));
    return {true, std::move(*result)};
  } catch (const std::exception& e) {
    // The log gets an excerpt of the exception's text, the page the whole of it.
    support::log::lib().error("command {} failed: {}", command.name, support::log::excerpt(e.what()));
    return failure(e.what());
  }
}

}  // namespace

Dispatcher::Dispatcher(App& app, Settings settings, std::vector<CommandGroup> builtins,
                       std::shared_ptr<ChannelData> channel_data)
    : app_(app),
      settings_(std::move(settings)),
      channel_data_(std::move(channel_data)),
      builtins_(std::move(builtins)) {}

// Returns shared ownership, so a job on a pool can hold its command; nullptr when the group or the
// command is unknown.
std::shared_ptr<const Command> Dispatcher::find(std::string_view plugin, std::string_view command) {
  if (!plugins_read_) {
    plugins_read_ = true;
    auto add = [this](std::string_view group, std::vector<Command> commands) {
      auto& table = routes_[std::string(group)];
      for (auto& c : commands) {
        auto name = c.name;
        // emplace keeps the first command of a name, so a later duplicate in the group is dropped.
        // The name is copied beforehand because the command itself is moved from here.
        table.emplace(std::move(name), std::make_shared<const Command>(std::move(c)));
      }
    };
    for (auto& group : builtins_) add(group.name, std::move(group.commands));
    builtins_.clear();
    // Built-in groups are already in the table, so a plugin with the name of one is skipped whole,
    // as is a second plugin of the same name.
    for (const auto& p : app_.plugins())
      if (!routes_.contains(p->name())) add(p->name(), p->commands());
  }
  auto group = routes_.find(plugin);
  if (group == routes_.end()) return nullptr;
  auto it = group->second.find(command);
  return it == group->second.end() ? nullptr : it->second;
}

void Dispatcher::dispatch(InvokeRequest request, const std::shared_ptr<Page>& page, Responder respond) {
  if (!same_key(request.invoke_key, settings_.invoke_key)) {
    // Only the received value: the expected key is a secret of this run.
    std::fprintf(stderr, "the invoke key of a bridge call did not match; received %s\n",
                 js_string(support::log::excerpt(request.invoke_key)).c_str());
    return;
  }

  const auto& identity = page->identity();
  // An origin that does not parse is not an error here: the caller counts as remote, and its
  // channel data is owned under an empty origin.
  auto origin = parse_page_url(request.origin);
  const bool local = origin && is_local(*origin, settings_.custom_schemes);
  const bool plugin_command = request.command.starts_with(kPluginPrefix);
  // The document number is taken now, so channel messages sent after the page has moved on no
  // longer match and are dropped.
  const ChannelOwner document{identity.webview_label, page->document(), origin ? origin->origin : std::string()};

  // The channel fetch is never checked: it only hands the calling document what waits for it.
  if (request.command == kChannelFetchCommand) {
    auto data = fetch_channel_data(*channel_data_, request, document);
    return respond(data ? Answer{true, std::move(*data)} : failure(std::move(data.error().message)));
  }

  // Application commands from local content are not checked.
  if (plugin_command || !local) {
    const context::capabilities::Caller caller{
        local ? context::capabilities::Origin::local : context::capabilities::Origin::remote, request.origin,
        identity.window_label, identity.webview_label};
    // Comes before the lookup, so a refused caller gets the same answer whether or not the command
    // exists. Plugin commands are checked for local and remote callers alike, application commands
    // only for remote ones.
    if (!settings_.access(request.command, caller)) {
      support::log::lib().debug("refused {} from {}", support::log::excerpt(request.command),
                                support::log::excerpt(request.origin));
      return respond(failure(fmt::format("Command {} not allowed by ACL", request.command)));
    }
  }

  if (!plugin_command) return respond(failure(fmt::format("Command {} not found", request.command)));

  const std::string_view identifier = std::string_view(request.command).substr(kPluginPrefix.size());
  // Splits at the first bar: "plugin:a|b|c" gives group "a" and command "b|c". Without a bar the
  // whole rest is the group and the command name is empty, which substr(bar + 1) alone would not
  // give.
  const auto bar = identifier.find('|');
  const auto plugin = identifier.substr(0, bar);
  const auto name = bar == std::string_view::npos ? std::string_view() : identifier.substr(bar + 1);
  auto command = find(plugin, name);
  if (command == nullptr) return respond(failure(fmt::format("Command {} not found", name)));

  // The name is copied because it is a view into the request, which a pooled call outlives. Only
  // the body and headers are moved out, so the views stay valid up to here.
  Call call(Request{std::string(name),
                    std::move(request.body),
                    std::move(request.headers),
                    {identity.window_label, identity.webview_label},
                    std::make_shared<PageChannelSink>(page, document, channel_data_),
                    page->resources()});
  // Runs on the thread that called dispatch, so such commands rely on dispatch being called on the
  // UI thread.
  if (command->runs == Runs::on_ui_thread) return respond(run(*command, call));
  auto& pool = command->runs == Runs::long_job ? app_.long_jobs() : app_.workers();
  // The job owns the call and the responder, and respond is then called from the pool's thread, so
  // it must not assume the UI thread.
  pool.submit([command, call = std::move(call), respond = std::move(respond)] { respond(run(*command, call)); });
}

}  // namespace wick::bridge
