// The parser's entry, scheme, authority, query and fragment states; the path states and the
// file scheme's own states are in path_states.cpp.
#include <charconv>

#include "support/hex.h"
#include "support/url/host.h"
#include "support/url/input.h"
#include "support/url/parser.h"
#include "support/url/percent_encode.h"

namespace support::url {
namespace detail {

namespace {

constexpr int kNoPort = -1;

bool is_scheme_char(char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; }

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return kNoPort;
}

// "file" is special but has no default port, so the port lookup alone would miss it.
bool is_special_scheme(std::string_view scheme) { return default_port(scheme) != kNoPort || scheme == "file"; }

}  // namespace

// Drives the state machine: each state reads from `p_`, appends finished text to `href_`, records
// offsets in `url_` and names the next state. finish() runs only on success, since it adjusts
// offsets that a failed parse may not have set.
Fault Parser::run() {
  State state = scheme();
  while (state != State::done && state != State::failed) {
    switch (state) {
      case State::no_scheme:
        state = no_scheme();
        break;
      case State::special_relative_or_authority:
        if (c() == '/' && p_ + 1 < in_.size() && in_[p_ + 1] == '/') {
          p_ += 2;
          state = State::special_authority_ignore_slashes;
        } else {
          // A special scheme equal to the base's but without "//" is resolved against the base, so
          // "http:x" with an http base is a relative reference to x.
          state = State::relative;
        }
        break;
      // One slash has already been consumed here, so a second one opens an authority and anything
      // else is path text.
      case State::path_or_authority:
        if (c() == '/') {
          ++p_;
          state = State::authority;
        } else {
          state = State::path;
        }
        break;
      case State::relative:
        state = relative();
        break;
      case State::relative_slash:
        state = relative_slash();
        break;
      case State::special_authority_ignore_slashes:
        while (!at_end() && (c() == '/' || c() == '\\')) ++p_;
        state = State::authority;
        break;
      case State::authority:
        state = authority();
        break;
      case State::file:
        state = file();
        break;
      case State::file_slash:
        state = file_slash();
        break;
      case State::file_host:
        state = file_host();
        break;
      case State::path_start:
        state = path_start();
        break;
      case State::path:
        state = path_segments();
        break;
      case State::opaque_path:
        state = opaque_path();
        break;
      case State::query:
        state = query();
        break;
      case State::fragment:
        state = fragment();
        break;
      case State::done:
      case State::failed:
        break;
    }
  }
  if (state == State::failed) return fault_;
  finish();
  return Fault::none;
}

Parser::State Parser::scheme() {
  std::size_t end = 0;
  if (!in_.empty() && is_alpha(in_[0])) {
    end = 1;
    while (end < in_.size() && is_scheme_char(in_[end])) ++end;
  }
  // Nothing has been written or consumed at this point, so no_scheme() can read the same text
  // again as a relative reference.
  if (end == 0 || end == in_.size() || in_[end] != ':') return State::no_scheme;

  href_.reserve(in_.size() + 1);
  for (std::size_t i = 0; i < end; ++i) href_ += to_lower(in_[i]);
  finish_scheme();
  p_ = end + 1;
  if (file_) return State::file;
  if (special_) {
    if (base_ != nullptr && base_->scheme() == url_.scheme()) {
      return State::special_relative_or_authority;
    }
    // The special authority slashes state: skips "//" if present, then any more slashes.
    return State::special_authority_ignore_slashes;
  }
  if (c() == '/') {
    ++p_;
    return State::path_or_authority;
  }
  url_.opaque_path_ = true;
  return State::opaque_path;
}

// Expects `href_` to hold just the lowercased scheme. The later offsets all start right after the
// colon, which describes a URL with no host: for "https", `scheme_end_` is 5 and the others are 6.
// States that write an authority move them on.
void Parser::finish_scheme() {
  special_ = is_special_scheme(href_);
  file_ = href_ == "file";
  url_.special_ = special_;
  url_.scheme_end_ = href_.size();
  href_ += ':';
  url_.username_end_ = url_.host_start_ = url_.host_end_ = url_.path_start_ = href_.size();
}

Parser::State Parser::no_scheme() {
  // A base with an opaque path has no segments to resolve against, so it accepts nothing but a
  // fragment.
  if (base_ == nullptr || (base_->opaque_path_ && c() != '#')) return fail(Fault::no_base);
  href_.reserve(in_.size() + base_->href_.size() + 1);
  href_ = base_->scheme();
  finish_scheme();
  if (base_->opaque_path_) {
    url_.opaque_path_ = true;
    copy_base_path();
    copy_base_query();
    ++p_;
    return State::fragment;
  }
  return file_ ? State::file : State::relative;
}

// Copies the base's authority and path, then settles the references that keep that path: an empty
// one keeps the query too, '?' replaces the query, and '#' keeps it and adds a fragment. An empty
// result means path text follows and the caller must continue.
std::optional<Parser::State> Parser::inherit_base() {
  copy_base_authority();
  copy_base_path();
  if (at_end()) {
    copy_base_query();
    return State::done;
  }
  if (c() == '?') {
    ++p_;
    return State::query;
  }
  if (c() == '#') {
    copy_base_query();
    ++p_;
    return State::fragment;
  }
  return std::nullopt;
}

Parser::State Parser::relative() {
  if (is_slash(c())) {
    ++p_;
    return State::relative_slash;
  }
  if (const auto next = inherit_base()) return *next;
  // The inherited path ends in the base's own last segment, which the reference's path text is
  // about to replace.
  shorten_path();
  return State::path;
}

Parser::State Parser::relative_slash() {
  if (special_ && (c() == '/' || c() == '\\')) {
    ++p_;
    return State::special_authority_ignore_slashes;
  }
  if (c() == '/') {
    ++p_;
    return State::authority;
  }
  // A single slash keeps the base's host and port but not its path, so only the authority is
  // copied.
  copy_base_authority();
  return State::path;
}

Parser::State Parser::authority() {
  // Everything up to the last '@' is credentials, the rest host and port.
  std::size_t end = p_;
  std::size_t last_at = std::string_view::npos;
  for (; end < in_.size() && !ends_authority(in_[end]); ++end) {
    if (in_[end] == '@') last_at = end;
  }
  href_ += "//";
  url_.has_host_ = true;
  const std::size_t username_start = href_.size();
  std::size_t host_begin = p_;
  if (last_at != std::string_view::npos) {
    const std::string_view credentials = in_.substr(p_, last_at - p_);
    const std::size_t colon = credentials.find(':');
    append_encoded(href_, credentials.substr(0, colon), kUserinfoSet);
    url_.username_end_ = href_.size();
    // An empty password leaves no colon behind, so "user:@h" is written as "user@h".
    if (colon != std::string_view::npos && colon + 1 < credentials.size()) {
      href_ += ':';
      append_encoded(href_, credentials.substr(colon + 1), kUserinfoSet);
    }
    // Credentials that are empty, as in "@h" or ":@h", leave no '@' either.
    if (href_.size() != username_start) href_ += '@';
    host_begin = last_at + 1;
    if (host_begin == end) return fail(Fault::empty_host);
  } else {
    url_.username_end_ = username_start;
  }
  url_.host_start_ = href_.size();

  // The port starts at the first ':' outside an IPv6 literal's brackets.
  std::size_t host_end = host_begin;
  bool in_brackets = false;
  for (; host_end < end; ++host_end) {
    const char ch = in_[host_end];
    if (ch == ':' && !in_brackets) break;
    if (ch == '[') in_brackets = true;
    if (ch == ']') in_brackets = false;
  }
  const std::string_view host = in_.substr(host_begin, host_end - host_begin);
  // An empty host is accepted just for non-special schemes, and then without a colon after it,
  // since a port needs a host.
  if (host.empty() && (special_ || host_end != end)) return fail(Fault::empty_host);
  if (const Fault fault = append_host(href_, host, special_); fault != Fault::none) {
    return fail(fault);
  }
  url_.host_end_ = href_.size();
  if (host_end != end) {
    const Fault fault = write_port(in_.substr(host_end + 1, end - host_end - 1));
    if (fault != Fault::none) return fail(fault);
  }
  url_.path_start_ = href_.size();
  p_ = end;
  return State::path_start;
}

Fault Parser::write_port(std::string_view digits) {
  if (digits.empty()) return Fault::none;
  unsigned value = 0;
  for (char ch : digits) {
    if (!is_digit(ch)) return Fault::bad_port;
    value = value * 10 + static_cast<unsigned>(ch - '0');
    // Testing after each digit also stops long digit strings before the value can overflow.
    if (value > 65535) return Fault::bad_port;
  }
  // The scheme's own port is left out of both the text and `port_`. Schemes without a default
  // compare against -1, which no parsed value equals, so their ports are kept.
  if (static_cast<int>(value) == default_port(url_.scheme())) return Fault::none;
  url_.port_ = static_cast<std::int32_t>(value);
  href_ += ':';
  char text[8];
  href_.append(text, std::to_chars(text, text + sizeof text, value).ptr);
  return Fault::none;
}

Parser::State Parser::query() {
  std::size_t end = in_.find('#', p_);
  if (end == std::string_view::npos) end = in_.size();
  // The offset is taken before '?' is appended, so it points at the mark itself. This also keeps
  // an empty query distinct from no query.
  url_.query_start_ = href_.size();
  href_ += '?';
  append_encoded(href_, in_.substr(p_, end - p_), special_ ? kSpecialQuerySet : kQuerySet);
  p_ = end;
  if (at_end()) return State::done;
  ++p_;
  return State::fragment;
}

Parser::State Parser::fragment() {
  url_.fragment_start_ = href_.size();
  href_ += '#';
  append_encoded(href_, in_.substr(p_), kFragmentSet);
  p_ = in_.size();
  return State::done;
}

void Parser::copy_base_authority() {
  // Called only when the scheme is the base's, so the base's offsets apply unchanged.
  url_.has_host_ = base_->has_host_;
  if (base_->has_host_) {
    href_.append(base_->href_, url_.scheme_end_ + 1, base_->path_start_ - url_.scheme_end_ - 1);
    url_.username_end_ = base_->username_end_;
    url_.host_start_ = base_->host_start_;
    url_.host_end_ = base_->host_end_;
    url_.port_ = base_->port_;
  }
  url_.path_start_ = href_.size();
}

void Parser::copy_base_query() {
  // The base's query comes without its mark, so '?' is added here, and the offset is taken from
  // the new text because its path may differ in length from the base's.
  if (const auto query = base_->query()) {
    url_.query_start_ = href_.size();
    href_ += '?';
    href_ += *query;
  }
}

// Records a host that is present but empty: all offsets meet after the slashes, while `has_host_`
// keeps finish() from treating the following path as one without an authority.
void Parser::begin_empty_host() {
  href_ += "//";
  url_.has_host_ = true;
  url_.username_end_ = url_.host_start_ = url_.host_end_ = url_.path_start_ = href_.size();
}

void Parser::finish() {
  // Without a host, a path starting with an empty segment would read back as an
  // authority; "/." keeps it a path.
  if (!url_.has_host_ && !url_.opaque_path_ && href_.compare(url_.path_start_, 2, "//") == 0) {
    href_.insert(url_.path_start_, "/.");
    url_.path_start_ += 2;
    if (url_.query_start_ != Url::npos) url_.query_start_ += 2;
    if (url_.fragment_start_ != Url::npos) url_.fragment_start_ += 2;
  }
}

}  // namespace detail

support::Result<Url> parse(std::string_view input, const Url* base) {
  // Declared outside the parser's expression because the cleaned view may point into it for the
  // whole run.
  std::string scratch;
  const std::string_view cleaned = detail::clean_input(input, scratch);
  Url url;
  const detail::Fault fault = detail::Parser(cleaned, base, url).run();
  if (fault != detail::Fault::none) return support::fail(std::string(detail::message(fault)));
  return url;
}

}  // namespace support::url
