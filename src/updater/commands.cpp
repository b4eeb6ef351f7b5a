/*
 * Turns page calls into the updater's check, download and install steps. Arguments are decoded and
 * validated first, and the commands hand state to one another through the resource table: a check
 * stores a pending update, a download takes it by id and stores a package, and an install takes
 * both. The combined command keeps its package in a local instead. Errors from each step go back
 * to the page unchanged, and nothing is stored for a step that failed.
 */
#include "updater/commands.h"

#include <fmt/format.h>

#include <limits>
#include <memory>

#include "shell/command.h"
#include "updater/download.h"
#include "updater/install/install.h"
#include "updater/metadata.h"
#include "updater/plugin.h"

namespace wick {

// A header argument: a [name, value] pair of strings. Name and value are
// checked by the commands, whose texts for them are the updater's own.
template <>
struct JsonDecoder<support::http::Header> {
  // The array must hold exactly two elements, and both must decode as strings; the name is decoded
  // first, so its error wins when both are wrong.
  static support::Result<support::http::Header> decode(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected(json_decode::invalid_type(value, "a tuple of size 2"));
    if (value.size() != 2)
      return support::fail(fmt::format("invalid length {}, expected a tuple of size 2", value.size()));
    auto name = JsonDecoder<std::string>::decode(value[0]);
    if (!name) return support::error_of(name);
    auto text = JsonDecoder<std::string>::decode(value[1]);
    if (!text) return support::error_of(text);
    return support::http::Header{std::move(*name), std::move(*text)};
  }
};

}  // namespace wick

namespace updater {
namespace {

using Headers = std::vector<support::http::Header>;

// Takes the list by value and gives the same list back, so callers can move it through. The first
// bad header stops the walk, its name being checked before its value.
support::Result<Headers> checked_headers(Headers headers) {
  for (const auto& header : headers) {
    if (auto ok = support::http::check_header_name(header.name); !ok) return support::error_of(ok);
    if (auto ok = support::http::check_header_value(header.value); !ok) return support::error_of(ok);
  }
  return headers;
}

// No value stays no value, which is different from a limit of 0. Example: 5000 gives 5000 ms,
// while the largest unsigned value is cut to the largest the signed count can hold.
std::optional<std::chrono::milliseconds> milliseconds(const std::optional<std::uint64_t>& ms) {
  if (!ms) return std::nullopt;
  // More than the clock can count is no limit in practice; keep it from
  // wrapping negative.
  constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(*ms, kMost)));
}

// Every argument is decoded before any content is checked. A page that sends both an illegal
// header name and a number for "target" therefore hears about the target first.
support::Result<CheckOptions> check_options(const wick::Call& args) {
  auto headers = args.optional<Headers>("headers");
  if (!headers) return support::error_of(headers);
  auto timeout = args.optional<std::uint64_t>("timeout");
  if (!timeout) return support::error_of(timeout);
  auto proxy = args.optional<std::string>("proxy");
  if (!proxy) return support::error_of(proxy);
  auto target = args.optional<std::string>("target");
  if (!target) return support::error_of(target);
  auto allow_downgrades = args.optional<bool>("allowDowngrades");
  if (!allow_downgrades) return support::error_of(allow_downgrades);

  CheckOptions options;
  // Without a "headers" argument the list stays empty, and the check adds its own Accept header
  // later.
  if (*headers) {
    auto checked = checked_headers(std::move(**headers));
    if (!checked) return support::error_of(checked);
    options.headers = std::move(*checked);
  }
  options.timeout = milliseconds(*timeout);
  if (*proxy) {
    auto parsed = support::url::parse(**proxy);
    if (!parsed) return support::error_of(parsed);
    options.proxy = std::move(*parsed);
  }
  options.target = std::move(*target);
  options.allow_downgrades = allow_downgrades->value_or(false);
  return options;
}

// The arguments download and download_and_install share.
struct DownloadCall {
  // Shared with the resource table, so the update stays alive through a long download even if the
  // page closes its id meanwhile.
  std::shared_ptr<PendingUpdate> update;
  wick::Channel progress;
  DownloadOptions options;
};

support::Result<DownloadCall> download_call(const wick::Call& args) {
  auto rid = args.required<std::uint32_t>("rid");
  if (!rid) return support::error_of(rid);
  auto channel = args.channel("onEvent");
  if (!channel) return support::error_of(channel);
  auto headers = args.optional<Headers>("headers");
  if (!headers) return support::error_of(headers);
  auto timeout = args.optional<std::uint64_t>("timeout");
  if (!timeout) return support::error_of(timeout);

  // The id is looked up only after the arguments have decoded, but before the header contents are
  // checked, so an unknown id is reported ahead of an illegal header.
  auto update = args.resources().get<PendingUpdate>(*rid);
  if (!update) return support::error_of(update);
  // Headers and timeout stay unset when the page leaves them out, so download() can tell "not
  // given" from an empty list. The update carries values of its own from the check.
  DownloadOptions options{.headers = std::nullopt, .timeout = milliseconds(*timeout)};
  if (*headers) {
    auto checked = checked_headers(std::move(**headers));
    if (!checked) return support::error_of(checked);
    options.headers = std::move(*checked);
  }
  return DownloadCall{std::move(*update), std::move(*channel), std::move(options)};
}

// "Started" with the announced length before the first chunk's "Progress",
// "Progress" for every chunk, "Finished" once the body has ended. A message the
// page cannot take is lost without touching the download.
support::Result<Package> download_with_progress(const DownloadCall& call) {
  // The callbacks hold this flag and the channel by reference, so they are valid only while this
  // function runs, that is, during the download() call.
  bool started = false;
  const auto& channel = call.progress;
  return download(
      *call.update, call.options,
      {.on_chunk =
           [&](std::size_t chunk_length, std::optional<std::uint64_t> content_length) {
             // exchange returns the old value and sets the flag in one step, so just the first
             // chunk sees false. Chunks of 100 and 50 bytes give Started, Progress 100, Progress
             // 50: lengths are per chunk, not running totals. With no chunk there is no Started.
             if (!std::exchange(started, true))
               channel.send(
                   {{"event", "Started"},
                    {"data", {{"contentLength", content_length ? wick::Json(*content_length) : wick::Json(nullptr)}}}});
             channel.send({{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}});
           },
       .on_finish =
           [&] {
             channel.send({{"event", "Finished"}});
           }});
}

// The package kind comes from the running program, while the path and the versions the package
// must match were fixed in the update when it was checked. Both install commands go through here,
// so they apply the same conditions.
support::Result<void> install_for(const UpdaterPlugin& plugin, const PendingUpdate& update, std::string_view bytes) {
  return install(plugin.installation().package_kind, bytes, update.install_target, update.offer);
}

support::Result<wick::Payload> check_command(const UpdaterPlugin& plugin, const wick::Call& call) {
  auto options = check_options(call);
  if (!options) return support::error_of(options);
  auto update = plugin.check(*options);
  if (!update) return support::error_of(update);
  // The outer result was tested above; this tests the optional inside it. No update is a success
  // and reaches the page as null.
  if (!*update) return nullptr;
  // Metadata is built before the update is moved into the table, since the move empties it. It
  // also means that a metadata failure leaves no entry behind.
  auto metadata = update_metadata(**update);
  if (!metadata) return support::error_of(metadata);
  (*metadata)["rid"] = call.resources().add(std::make_shared<PendingUpdate>(std::move(**update)));
  return std::move(*metadata);
}

support::Result<wick::Payload> download_command(const wick::Call& call) {
  auto args = download_call(call);
  if (!args) return support::error_of(args);
  auto package = download_with_progress(*args);
  if (!package) return support::error_of(package);
  // The package stays in memory under this id after the command returns, until an install succeeds
  // with it or the entry is closed in another way.
  return call.resources().add(std::make_shared<Package>(std::move(*package)));
}

support::Result<wick::Payload> install_command(const UpdaterPlugin& plugin, const wick::Call& call) {
  auto update_rid = call.required<std::uint32_t>("updateRid");
  if (!update_rid) return support::error_of(update_rid);
  auto bytes_rid = call.required<std::uint32_t>("bytesRid");
  if (!bytes_rid) return support::error_of(bytes_rid);
  auto update = call.resources().get<PendingUpdate>(*update_rid);
  if (!update) return support::error_of(update);
  auto package = call.resources().get<Package>(*bytes_rid);
  if (!package) return support::error_of(package);

  // On failure the function returns before the close below, so the package keeps its id and the
  // page can try again without a new download. The update's entry is not closed in either case.
  if (auto installed = install_for(plugin, **update, (*package)->bytes()); !installed)
    return support::error_of(installed);
  // Another call may have closed it meanwhile; the installation stands either way.
  (void)call.resources().close(*bytes_rid);
  return nullptr;
}

support::Result<wick::Payload> download_and_install_command(const UpdaterPlugin& plugin, const wick::Call& call) {
  auto args = download_call(call);
  if (!args) return support::error_of(args);
  // The package is a local and is freed on return, whether or not the installation succeeded, so a
  // retry has to download again.
  auto package = download_with_progress(*args);
  if (!package) return support::error_of(package);
  if (auto installed = install_for(plugin, *args->update, package->bytes()); !installed)
    return support::error_of(installed);
  return nullptr;
}

}  // namespace

std::vector<wick::Command> page_commands(const UpdaterPlugin& plugin) {
  // All of them are long jobs. A download takes minutes, an install waits for the package
  // manager and for the user to type a password, and a check has no time limit unless the
  // page gives one: an endpoint that accepts the connection and never answers holds it.
  const auto* p = &plugin;
  using wick::Runs;
  return {
      {"check", Runs::long_job, [p](const wick::Call& call) { return check_command(*p, call); }},
      {"download", Runs::long_job, download_command},
      {"install", Runs::long_job, [p](const wick::Call& call) { return install_command(*p, call); }},
      {"download_and_install", Runs::long_job,
       [p](const wick::Call& call) { return download_and_install_command(*p, call); }},
  };
}

}  // namespace updater
