#include "updater/commands.h"

#include <fmt/format.h>

#include <limits>
#include <memory>

#include "bridge/args.h"
#include "bridge/resource_table.h"
#include "updater/download.h"
#include "updater/install/install.h"
#include "updater/metadata.h"
#include "updater/plugin.h"

namespace wick {

// A header argument: a [name, value] pair of strings. Name and value are
// checked by the commands, whose texts for them are the updater's own.
template <>
struct JsonDecoder<support::http::Header> {
  static support::Result<support::http::Header> decode(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected(json_decode::invalid_type(value, "a tuple of size 2"));
    if (value.size() != 2)
      return support::fail(fmt::format("invalid length {}, expected a tuple of size 2", value.size()));
    auto name = JsonDecoder<std::string>::decode(value[0]);
    if (!name) return std::unexpected(name.error());
    auto text = JsonDecoder<std::string>::decode(value[1]);
    if (!text) return std::unexpected(text.error());
    return support::http::Header{std::move(*name), std::move(*text)};
  }
};

}  // namespace wick

namespace updater {
namespace {

using Headers = std::vector<support::http::Header>;

support::Result<Headers> checked_headers(Headers headers) {
  for (const auto& header : headers) {
    if (auto ok = support::http::check_header_name(header.name); !ok) return std::unexpected(ok.error());
    if (auto ok = support::http::check_header_value(header.value); !ok) return std::unexpected(ok.error());
  }
  return headers;
}

std::optional<std::chrono::milliseconds> milliseconds(const std::optional<std::uint64_t>& ms) {
  if (!ms) return std::nullopt;
  // More than the clock can count is no limit in practice; keep it from
  // wrapping negative.
  constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(*ms, kMost)));
}

support::Result<CheckOptions> check_options(const wick::Args& args) {
  auto headers = args.optional<Headers>("headers");
  if (!headers) return std::unexpected(headers.error());
  auto timeout = args.optional<std::uint64_t>("timeout");
  if (!timeout) return std::unexpected(timeout.error());
  auto proxy = args.optional<std::string>("proxy");
  if (!proxy) return std::unexpected(proxy.error());
  auto target = args.optional<std::string>("target");
  if (!target) return std::unexpected(target.error());
  auto allow_downgrades = args.optional<bool>("allowDowngrades");
  if (!allow_downgrades) return std::unexpected(allow_downgrades.error());

  CheckOptions options;
  if (*headers) {
    auto checked = checked_headers(std::move(**headers));
    if (!checked) return std::unexpected(checked.error());
    options.headers = std::move(*checked);
  }
  options.timeout = milliseconds(*timeout);
  if (*proxy) {
    auto parsed = url::parse(**proxy);
    if (!parsed) return std::unexpected(parsed.error());
    options.proxy = std::move(*parsed);
  }
  options.target = std::move(*target);
  options.allow_downgrades = allow_downgrades->value_or(false);
  return options;
}

// The arguments download and download_and_install share.
struct DownloadCall {
  std::shared_ptr<PendingUpdate> update;
  wick::Channel progress;
  DownloadOptions options;
};

support::Result<DownloadCall> download_call(const wick::Request& request) {
  const wick::Args args(request);
  auto rid = args.required<std::uint32_t>("rid");
  if (!rid) return std::unexpected(rid.error());
  auto channel = args.channel("onEvent");
  if (!channel) return std::unexpected(channel.error());
  auto headers = args.optional<Headers>("headers");
  if (!headers) return std::unexpected(headers.error());
  auto timeout = args.optional<std::uint64_t>("timeout");
  if (!timeout) return std::unexpected(timeout.error());

  auto update = request.resources->get<PendingUpdate>(*rid);
  if (!update) return std::unexpected(update.error());
  DownloadOptions options{.headers = std::nullopt, .timeout = milliseconds(*timeout)};
  if (*headers) {
    auto checked = checked_headers(std::move(**headers));
    if (!checked) return std::unexpected(checked.error());
    options.headers = std::move(*checked);
  }
  return DownloadCall{std::move(*update), std::move(*channel), std::move(options)};
}

// "Started" with the announced length before the first chunk's "Progress",
// "Progress" for every chunk, "Finished" once the body has ended. A message the
// page cannot take is lost without touching the download.
support::Result<std::string> download_with_progress(const DownloadCall& call) {
  bool started = false;
  const auto& channel = call.progress;
  return download(
      *call.update, call.options,
      {.on_chunk =
           [&](std::size_t chunk_length, std::optional<std::uint64_t> content_length) {
             if (!std::exchange(started, true))
               channel.send(
                   {{"event", "Started"},
                    {"data",
                     {{"contentLength", content_length ? nlohmann::json(*content_length) : nlohmann::json(nullptr)}}}});
             channel.send({{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}});
           },
       .on_finish =
           [&] {
             channel.send({{"event", "Finished"}});
           }});
}

support::Result<void> install_for(const UpdaterPlugin& plugin, const PendingUpdate& update, std::string_view bytes) {
  return install(plugin.installation().package_kind, bytes, update.install_target);
}

void check_command(const UpdaterPlugin& plugin, const wick::Request& request, const wick::Reply& reply) {
  auto options = check_options(wick::Args(request));
  if (!options) return reply.error(options.error().message);
  auto update = plugin.check(*options);
  if (!update) return reply.error(update.error().message);
  if (!*update) return reply.ok(nullptr);
  auto metadata = update_metadata(**update);
  if (!metadata) return reply.error(metadata.error().message);
  (*metadata)["rid"] = request.resources->add(std::make_shared<PendingUpdate>(std::move(**update)));
  reply.ok(std::move(*metadata));
}

void download_command(const wick::Request& request, const wick::Reply& reply) {
  auto call = download_call(request);
  if (!call) return reply.error(call.error().message);
  auto package = download_with_progress(*call);
  if (!package) return reply.error(package.error().message);
  reply.ok(request.resources->add(std::make_shared<DownloadedPackage>(DownloadedPackage{std::move(*package)})));
}

void install_command(const UpdaterPlugin& plugin, const wick::Request& request, const wick::Reply& reply) {
  const wick::Args args(request);
  auto update_rid = args.required<std::uint32_t>("updateRid");
  if (!update_rid) return reply.error(update_rid.error().message);
  auto bytes_rid = args.required<std::uint32_t>("bytesRid");
  if (!bytes_rid) return reply.error(bytes_rid.error().message);
  auto update = request.resources->get<PendingUpdate>(*update_rid);
  if (!update) return reply.error(update.error().message);
  auto package = request.resources->get<DownloadedPackage>(*bytes_rid);
  if (!package) return reply.error(package.error().message);

  if (auto installed = install_for(plugin, **update, (*package)->bytes); !installed)
    return reply.error(installed.error().message);
  // Another call may have closed it meanwhile; the installation stands either
  // way.
  (void)request.resources->close(*bytes_rid);
  reply.ok(nullptr);
}

void download_and_install_command(const UpdaterPlugin& plugin, const wick::Request& request, const wick::Reply& reply) {
  auto call = download_call(request);
  if (!call) return reply.error(call.error().message);
  auto package = download_with_progress(*call);
  if (!package) return reply.error(package.error().message);
  if (auto installed = install_for(plugin, *call->update, *package); !installed)
    return reply.error(installed.error().message);
  reply.ok(nullptr);
}

}  // namespace

std::vector<wick::Command> page_commands(const UpdaterPlugin& plugin) {
  const auto* p = &plugin;
  return {
      {"check", true, [p](wick::Request request, wick::Reply reply) { check_command(*p, request, reply); }},
      {"download", true, [](wick::Request request, wick::Reply reply) { download_command(request, reply); }},
      {"install", true, [p](wick::Request request, wick::Reply reply) { install_command(*p, request, reply); }},
      {"download_and_install", true,
       [p](wick::Request request, wick::Reply reply) { download_and_install_command(*p, request, reply); }},
  };
}

}  // namespace updater
