#include "updater/download.h"

#include <fmt/format.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "updater/install/package_signature.h"

namespace updater {
namespace {

namespace http = support::http;

std::vector<http::Header> request_headers(const PendingUpdate& update, const DownloadOptions& options) {
  auto headers = options.headers.value_or(update.headers);
  if (std::ranges::none_of(headers, [](const http::Header& h) { return http::same_header_name(h.name, "Accept"); }))
    headers.push_back({"Accept", "application/octet-stream"});
  return headers;
}

// Room for the announced length up front, so a large package is never copied
// while it grows. The length comes from the server: when it cannot be had, the
// buffer just grows.
void reserve_announced(std::string& package, std::uint64_t length) {
  try {
    package.reserve(static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

}  // namespace

std::string download_status_error(long status) {
  return fmt::format("`Download request failed with status: {} {}`", status, http::reason_phrase(status));
}

support::Result<std::string> download(const PendingUpdate& update, const DownloadOptions& options,
                                      const DownloadProgress& progress) {
  auto client = http::Client::create(
      client_options(update.settings, options.timeout ? options.timeout : update.timeout, update.proxy));
  if (!client) return std::unexpected(client.error().error());

  // A key or signature that does not read fails the download only after the
  // body has come in, so the page sees the same progress whatever is wrong with
  // them; the body is not kept then.
  auto verifier = package_verifier(update.signature, update.settings.pubkey);
  std::string package;
  std::optional<std::uint64_t> content_length;
  const auto successful = [](long status) { return status >= 200 && status <= 299; };
  auto head = client->send({.url = update.download_url.href(), .headers = request_headers(update, options)},
                           {.on_head =
                                [&](const http::Head& h) {
                                  if (!successful(h.status)) return http::Flow::stop;
                                  content_length = h.content_length;
                                  if (verifier && content_length) reserve_announced(package, *content_length);
                                  return http::Flow::go_on;
                                },
                            .on_chunk =
                                [&](std::string_view chunk) {
                                  if (progress.on_chunk) progress.on_chunk(chunk.size(), content_length);
                                  if (verifier) {
                                    verifier->update(chunk);
                                    package.append(chunk);
                                  }
                                  return http::Flow::go_on;
                                }});
  if (!head) return std::unexpected(head.error().error());
  if (!successful(head->status)) return support::fail(download_status_error(head->status));
  if (progress.on_finish) progress.on_finish();

  if (!verifier) return support::error_of(verifier);
  if (auto verified = verifier->finish(); !verified) return support::error_of(verified);
  return package;
}

}  // namespace updater
