/*
 * Fetches a pending update's package in one blocking HTTP request, passing the body through the
 * progress callback and into a verifying buffer. Client, verifier and package file are set up
 * before the request is sent. The two response handlers share the local state declared just before
 * the send, and what they leave there decides the result, checked in the order transport, status,
 * storage, signature.
 */
#include "updater/download.h"

#include <fmt/format.h>

#include <algorithm>

#include "updater/install/package_signature.h"
#include "updater/verifying_buffer.h"

namespace updater {
namespace {

namespace http = support::http;

std::vector<http::Header> request_headers(const PendingUpdate& update, const DownloadOptions& options) {
  auto headers = options.headers.value_or(update.headers);
  // An Accept header already in the list wins, and an empty replacement list still gets this one.
  if (std::ranges::none_of(headers, [](const http::Header& h) { return http::same_header_name(h.name, "Accept"); }))
    headers.push_back({"Accept", "application/octet-stream"});
  return headers;
}

}  // namespace

std::string download_status_error(long status) {
  return fmt::format("`Download request failed with status: {} {}`", status, http::reason_phrase(status));
}

support::Result<Package> download(const PendingUpdate& update, const DownloadOptions& options,
                                  const DownloadProgress& progress) {
  auto client = http::Client::create(
      client_options(update.settings, options.timeout ? options.timeout : update.timeout, update.proxy));
  if (!client) return std::unexpected(client.error().error());

  // A key or signature that does not read fails the download only after the
  // body has come in, so the page sees the same progress whatever is wrong with
  // them; the body is not kept then.
  auto verifier = package_verifier(update.signature, update.settings.pubkey);
  // Stays empty when the verifier could not be built; the end of the function then returns the
  // verifier's error.
  std::optional<VerifyingBuffer> package;
  if (verifier) {
    auto file = create_package_file();
    if (!file) return support::error_of(file);
    package.emplace(std::move(*verifier), std::move(*file));
  }
  std::optional<std::uint64_t> content_length;
  // Starts as success and changes only when a buffer exists, so without one the transfer still
  // runs to its end.
  support::Result<void> kept;
  const auto successful = [](long status) { return status >= 200 && status <= 299; };
  auto head = client->send({.url = update.download_url.href(), .headers = request_headers(update, options)},
                           {.on_head =
                                [&](const http::Head& h) {
                                  // Stops before the body of an error answer reaches the
                                  // callbacks; the status check after the send turns this into the
                                  // returned error.
                                  if (!successful(h.status)) return http::Flow::stop;
                                  content_length = h.content_length;
                                  return http::Flow::go_on;
                                },
                            .on_chunk =
                                [&](std::string_view chunk) {
                                  if (progress.on_chunk) progress.on_chunk(chunk.size(), content_length);
                                  if (package) kept = package->append(chunk);
                                  return kept ? http::Flow::go_on : http::Flow::stop;
                                }});
  if (!head) return std::unexpected(head.error().error());
  if (!successful(head->status)) return support::fail(download_status_error(head->status));
  if (!kept) return support::fail("the download could not be kept in memory: " + kept.error().message);
  // Reached only with a 2xx status and no chunk that failed to be stored.
  if (progress.on_finish) progress.on_finish();

  if (!package) return support::error_of(verifier);
  return package->finish();
}

}  // namespace updater
