/*
 * Runs one update check as a straight pass. It settles headers, target and version text, then asks
 * the endpoints in order until one gives a readable manifest or an answer that ends the check. The
 * version decision and the choice of entry come after that loop, on the one manifest found.
 * Everything a later download and installation needs is then copied or moved into a PendingUpdate.
 * The check keeps its state in locals, and the helpers above it depend only on their arguments.
 */
#include "updater/check.h"

#include "updater/decision.h"
#include "updater/log.h"
#include "updater/manifest.h"

#include <fmt/format.h>

#include <algorithm>

namespace updater {
namespace {

namespace http = support::http;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains the pattern is not
  // expanded again and the loop ends. The pattern must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The JSON reader's message without its "[json.exception...] " tag.
std::string json_message(const std::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    // The tag ends at the first "] ". Text without the tag, or with an unclosed one, is returned
    // whole.
    if (const auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace

std::string user_agent() { return "vantle-updater/" VANTLE_UPDATER_VERSION; }

http::Options client_options(const Settings& settings, std::optional<std::chrono::milliseconds> timeout,
                             const std::optional<support::url::Url>& proxy) {
  return {
      .user_agent = user_agent(),
      .timeout = timeout,
      .proxy = proxy ? std::optional(proxy->href()) : std::nullopt,
      .accept_invalid_certs = settings.dangerous_accept_invalid_certs,
      .accept_invalid_hostnames = settings.dangerous_accept_invalid_hostnames,
      .max_redirects = 10,
  };
}

std::string encode_version(const support::semver::Version& version) {
  std::string out;
  for (const char c : version.to_string()) {
    // Where char is signed, bytes from 0x80 up would be negative and compare as below 0x20, so the
    // range tests use the unsigned value. Example: "1.2.0+5" becomes "1.2.0%2B5"; a bare "+" in a
    // query is commonly read as a space.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f || c == '+')
      out += fmt::format("%{:02X}", byte);
    else
      out += c;
  }
  return out;
}

std::string apply_template(std::string_view url_text, std::string_view version_text, std::string_view target,
                           std::string_view kind_word) {
  std::string text(url_text);
  // The text comes from an already parsed URL, whose braces may have been percent-encoded, so each
  // placeholder is looked for in both spellings. The encoded form matches with upper-case hex
  // only.
  replace_all(text, "%7B%7Bcurrent_version%7D%7D", version_text);
  replace_all(text, "%7B%7Btarget%7D%7D", target);
  replace_all(text, "%7B%7Barch%7D%7D", kArchWord);
  replace_all(text, "%7B%7Bbundle_type%7D%7D", kind_word);
  replace_all(text, "{{current_version}}", version_text);
  replace_all(text, "{{target}}", target);
  replace_all(text, "{{arch}}", kArchWord);
  replace_all(text, "{{bundle_type}}", kind_word);
  return text;
}

std::vector<http::Header> merge_headers(const std::vector<http::Header>& extra) {
  std::vector<http::Header> merged;
  for (const auto& header : extra) {
    const auto same_name = [&](const http::Header& h) { return http::same_header_name(h.name, header.name); };
    const auto same = std::ranges::find_if(merged, same_name);
    // The whole pair is overwritten, so the later spelling of the name is kept along with the
    // later value, at the earlier position.
    if (same != merged.end())
      *same = header;
    else
      merged.push_back(header);
  }
  return merged;
}

support::Result<std::optional<PendingUpdate>> check(const Settings& settings, const Installation& installation,
                                                    const CheckOptions& options) {
  // Preparation.
  if (settings.endpoints.empty()) return support::fail(kNoEndpointsError);
  // A failure stored when the installation was determined comes out here, before any request is
  // made.
  if (!installation.install_target) return support::error_of(installation.install_target);
  // Two lists are kept: this one goes into the PendingUpdate as it is, while the copy below may
  // gain an Accept header meant for the manifest request alone.
  const auto extra_headers = merge_headers(options.headers);
  auto request_headers = extra_headers;
  if (std::ranges::none_of(request_headers,
                           [](const http::Header& h) { return http::same_header_name(h.name, "Accept"); }))
    request_headers.push_back({"Accept", "application/json"});
  // This default serves the URL template and the result's target field. The entry lookup further
  // down gets options.target itself, because there a missing target means the fallback keys rather
  // than "linux".
  const std::string target = options.target.value_or(std::string(kOsWord));
  const std::string version_text = encode_version(installation.current_version);
  const auto kind_word = support::package_kind_word(installation.package_kind);

  // Holds the latest send failure or unreadable manifest. A bad status leaves it alone, so an
  // earlier failure is still what gets reported if the later endpoints only answer with, say, 500.
  std::optional<std::string> last_error;
  std::optional<std::pair<nlohmann::json, Manifest>> found;
  for (const auto& endpoint : settings.endpoints) {
    // The text is parsed again after the replacements, since inserted values can change what it
    // means as a URL. A failure here ends the check instead of moving to the next endpoint.
    auto templated = support::url::parse(apply_template(endpoint.href(), version_text, target, kind_word));
    if (!templated) return support::error_of(templated);

    auto client = http::Client::create(client_options(settings, options.timeout, options.proxy));
    if (!client) return std::unexpected(client.error().error());
    if (options.proxy) log().debug("using proxy {}", options.proxy->href());

    log().debug("checking for updates {}", templated->href());
    std::string body;
    bool too_large = false;
    // Statuses whose body is worth reading. Others stop the transfer at the head, and the status
    // tests after the request deal with them.
    const auto wanted = [](long status) { return status >= 200 && status <= 299 && status != 204; };
    auto head = client->send({.url = templated->href(), .headers = request_headers},
                             {.on_head =
                                  [&](const http::Head& h) {
                                    if (!wanted(h.status)) return http::Flow::stop;
                                    too_large = h.content_length > kMostManifestBytes;
                                    return too_large ? http::Flow::stop : http::Flow::go_on;
                                  },
                              .on_chunk =
                                  [&](std::string_view chunk) {
                                    // Written as a subtraction so that it cannot wrap: body never
                                    // grows past the limit. With 1048000 bytes held, 576 remain,
                                    // so a chunk of 577 is refused before it is appended.
                                    too_large = chunk.size() > kMostManifestBytes - body.size();
                                    if (too_large) return http::Flow::stop;
                                    body.append(chunk);
                                    return http::Flow::go_on;
                                  }});
    // Tested before the status, because body is incomplete or empty after such a stop and must not
    // reach the parser. An oversized manifest ends the check; later endpoints are not asked.
    if (head && too_large)
      return support::fail(fmt::format("the update manifest is larger than {} MiB", kMostManifestBytes >> 20));
    if (!head) {
      // Only a failure in the send stage lets the next endpoint have a try; one from another stage
      // ends the check.
      if (head.error().stage != http::Stage::send) return std::unexpected(head.error().error());
      log().error("failed to check for updates: {}", head.error().message);
      last_error = head.error().message;
      continue;
    }
    if (head->status < 200 || head->status > 299) {
      log().error("update endpoint did not respond with a successful status code");
      continue;
    }
    // This is a full answer: the remaining endpoints are not asked, and an error from an earlier
    // one is dropped.
    if (head->status == 204) {
      log().debug("update endpoint returned 204 No Content");
      return std::nullopt;
    }
    nlohmann::json value;
    try {
      // A body that is not JSON ends the check, whereas valid JSON that read_manifest rejects
      // passes the turn to the next endpoint.
      value = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& error) {
      return support::fail("error decoding response body: " + json_message(error));
    }
    log().debug("update response: {}", value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    auto manifest = read_manifest(value);
    if (!manifest) {
      log().error("failed to deserialize update response: {}", manifest.error().message);
      last_error = manifest.error().message;
      continue;
    }
    log().debug("parsed release response {}", manifest->describe());
    // A usable manifest outweighs the failures of earlier endpoints; without this reset, the test
    // after the loop would still report them.
    last_error.reset();
    found.emplace(std::move(value), std::move(*manifest));
    break;
  }

  if (last_error) return support::fail(*last_error);
  // Reached without an error text when every endpoint answered with a status outside 200 to 299.
  if (!found) return support::fail(kNoValidReleaseError);
  auto& [raw, manifest] = *found;

  const bool offered = should_offer(installation.current_version, manifest.version, options.allow_downgrades);
  // The entry is selected before the decision is acted on, so a manifest lacking this platform is
  // an error even when its version would not be offered.
  auto entry = select_entry(manifest, options.target, installation.package_kind);
  if (!entry) return support::error_of(entry);
  if (!offered) return std::nullopt;

  return PendingUpdate{
      .current_version = installation.current_version.to_string(),
      .version = manifest.version.to_string(),
      .date = manifest.pub_date,
      .body = manifest.notes,
      .raw_manifest = std::move(raw),
      .download_url = std::move(entry->url),
      .signature = std::move(entry->signature),
      .target = target,
      .headers = extra_headers,
      .timeout = options.timeout,
      .proxy = options.proxy,
      .settings = settings,
      .install_target = *installation.install_target,
      .offer = {.version = manifest.version,
                .running = installation.current_version,
                .allow_downgrades = options.allow_downgrades},
  };
}

}  // namespace updater
