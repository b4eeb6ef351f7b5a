/*
 * Turns a failed load into the words and the HTML that the view shows in its place. The
 * unreachable_for functions choose a headline, a detail sentence and whether the view may retry by
 * itself; render_offline_page maps these onto a status page, and render_status_page fills that
 * into the embedded template. Host names and addresses stay raw until this last step, so they are
 * escaped exactly once.
 */
#include "browsing/offline_page.h"

#include "context/content/content.h"
#include "support/embedded.h"

#include <gio/gio.h>

#include <fmt/format.h>

#include <array>
#include <utility>

SUPPORT_DECLARE_EMBEDDED(vantle_offline_html_br)

namespace browsing {
namespace {

constexpr std::string_view kCannotReach = "Vantle can't be reached";

// Keeps the sentences whole for an address without a host.
std::string named(std::string_view host) { return host.empty() ? std::string("The server") : std::string(host); }

// Replaces every `{{key}}` of the template with its (already escaped) value, in one pass:
// a value is never searched for keys itself.
std::string fill(std::string_view page, const std::array<std::pair<std::string_view, std::string>, 6>& values) {
  // For "a{{link}}b", open is 1 and close is 7, so the key is the 4 characters from 3 and the
  // search goes on at 9.
  std::string out;
  for (std::size_t at = 0;;) {
    const auto open = page.find("{{", at);
    const auto close = open == std::string_view::npos ? open : page.find("}}", open);
    // Without another complete pair the rest is copied as it stands, an unclosed "{{" included.
    if (close == std::string_view::npos) return out.append(page.substr(at));
    out.append(page.substr(at, open - at));
    const auto key = page.substr(open + 2, close - open - 2);
    // A key that is not among the values matches nothing and so vanishes from the page.
    for (const auto& [name, value] : values)
      if (name == key) out += value;
    at = close + 2;
  }
}

// Decompressed once, on first use. If that fails the template is empty, and so is the page filled
// from it.
const std::string& page_template() {
  static const std::string page = context::decompress(SUPPORT_EMBEDDED_SPAN(vantle_offline_html_br)).value_or("");
  return page;
}

}  // namespace

// Quotes are escaped too, so the result also fits inside a quoted attribute value. Going character
// by character keeps the & of an entity just written from being escaped again.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Unreachable unreachable_for(std::string_view host, UnreachableKind kind) {
  const auto who = named(host);
  std::string detail;
  switch (kind) {
    case UnreachableKind::name_not_found:
      detail = fmt::format("{} could not be found. The network may be down.", who);
      break;
    case UnreachableKind::refused:
      detail = fmt::format("{} refused the connection.", who);
      break;
    case UnreachableKind::closed:
      detail = fmt::format("The connection to {} was closed.", who);
      break;
    case UnreachableKind::timed_out:
      detail = fmt::format("{} took too long to answer.", who);
      break;
    case UnreachableKind::network_unreachable:
      detail = "The network is unreachable.";
      break;
    case UnreachableKind::host_unreachable:
      detail = fmt::format("{} cannot be reached from this network.", who);
      break;
    case UnreachableKind::secure_connection_failed:
      detail = fmt::format("The secure connection to {} failed.", who);
      break;
  }
  // The true lets the view's handler start its retry timer and retry when the network returns.
  return {std::string(kCannotReach), std::move(detail), true};
}

Unreachable unreachable_for_certificate(std::string_view host, unsigned tls_flags) {
  static constexpr std::array<std::pair<unsigned, std::string_view>, 7> kReasons{{
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "it is not signed by an authority this computer trusts"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "it belongs to another site"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "it is not valid yet"},
      {G_TLS_CERTIFICATE_EXPIRED, "it has expired"},
      {G_TLS_CERTIFICATE_REVOKED, "it has been revoked"},
      {G_TLS_CERTIFICATE_INSECURE, "it uses an insecure algorithm"},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "it could not be checked"},
  }};
  std::string_view reason = "it could not be checked";
  // The first match wins, so the order of kReasons ranks them: flags 9, unknown authority (1) plus
  // expired (8), blame the authority. If none matches, the default above stays.
  for (const auto& [flag, text] : kReasons)
    if ((tls_flags & flag) != 0) {
      reason = text;
      break;
    }
  // With false no timer starts and a returning network triggers no retry.
  return {
      "The connection isn't secure",
      fmt::format("{} presented a certificate that is not trusted: {}. Nothing was sent to it.", named(host), reason),
      false};
}

// The last wording is a fallback: the response handler passes only 502, 503 and 504.
Unreachable unreachable_for_status(std::string_view host, unsigned status) {
  const std::string_view what = status == 502   ? "got no valid answer from the app (502 Bad Gateway)"
                                : status == 503 ? "is unavailable at the moment (503 Service Unavailable)"
                                : status == 504 ? "did not hear from the app in time (504 Gateway Timeout)"
                                                : "answered with an error";
  return {std::string(kCannotReach), fmt::format("{} {}.", named(host), what), true};
}

// `retry_uri` goes in unchanged because the navigation handler takes a click for a retry only if
// its target equals the failed address.
std::string render_offline_page(const Unreachable& what, std::string_view retry_uri) {
  return render_status_page({
      .busy = what.retrying,
      .headline = what.headline,
      .detail = what.detail,
      .status = what.retrying ? "Retrying…" : "Vantle will not connect to it.",
      .link_label = "Try again now",
      .link = std::string(retry_uri),
  });
}

std::string render_status_page(const StatusPage& page) {
  // The state is one of two fixed words, so it alone goes in unescaped.
  return fill(page_template(), {{
                                   {"state", page.busy ? "retrying" : "stopped"},
                                   {"headline", escape_html(page.headline)},
                                   {"detail", escape_html(page.detail)},
                                   {"status", escape_html(page.status)},
                                   {"link_label", escape_html(page.link_label)},
                                   {"link", escape_html(page.link)},
                               }});
}

}  // namespace browsing
