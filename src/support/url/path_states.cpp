// Path states, including the file scheme's drive-letter and host rules.
#include "support/url/host.h"
#include "support/url/parser.h"
#include "support/url/percent_encode.h"

namespace support::url::detail {
namespace {

// Takes the "C|" spelling as well as "C:"; path_segments() writes either one out with ':'.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// The letter pair must be a whole segment: "C:/x" and "C:?q" count, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
         (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

// "/C:" alone or followed by more segments.
bool path_starts_with_drive_letter(std::string_view path) {
  return path.size() >= 3 && path[0] == '/' && is_alpha(path[1]) && path[2] == ':' &&
         (path.size() == 3 || path[3] == '/');
}

// Only `a` is lowered, so `b` must already be in lower case.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != b[i]) return false;
  }
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.");
    case 6:
      return equals_ignoring_case(s, "%2e%2e");
    default:
      return false;
  }
}

}  // namespace

Parser::State Parser::file() {
  if (c() == '/' || c() == '\\') {
    ++p_;
    return State::file_slash;
  }
  if (base_ == nullptr || base_->scheme() != "file") {
    begin_empty_host();
    return State::path;
  }
  // Past this line a path follows, and the base's path is already in href_ for the new segments to
  // build on.
  if (const auto next = inherit_base()) return *next;
  // A drive letter in the input replaces the base's whole path, and the path must be empty for
  // path_segments() to recognise it. Otherwise only the last segment goes: base path "/a/b" with
  // input "c" leaves "/a", then becomes "/a/c".
  if (starts_with_windows_drive_letter(in_.substr(p_))) {
    href_.resize(url_.path_start_);
  } else {
    shorten_path();
  }
  return State::path;
}

Parser::State Parser::file_slash() {
  if (c() == '/' || c() == '\\') {
    ++p_;
    return State::file_host;
  }
  if (base_ == nullptr || base_->scheme() != "file") {
    begin_empty_host();
    return State::path;
  }
  copy_base_authority();
  const std::string_view base_path = base_->pathname_view();
  if (!starts_with_windows_drive_letter(in_.substr(p_)) && path_starts_with_drive_letter(base_path)) {
    href_ += base_path.substr(0, 3);
  }
  return State::path;
}

Parser::State Parser::file_host() {
  std::size_t end = p_;
  while (end < in_.size() && !ends_authority(in_[end])) ++end;
  const std::string_view host = in_.substr(p_, end - p_);
  begin_empty_host();
  // "file://C:/x" has no host: the drive letter is re-read as the first path segment.
  if (is_windows_drive_letter(host)) return State::path;
  if (!host.empty()) {
    if (const Fault fault = append_host(href_, host, true); fault != Fault::none) {
      return fail(fault);
    }
    // Compared after append_host() has written the host, so the test sees the serialised form;
    // "localhost" is cut back to an empty host.
    if (std::string_view(href_).substr(url_.host_start_) == "localhost") {
      href_.resize(url_.host_start_);
    }
    // path() slices href_ from path_start_, so the offsets have to move past the host before any
    // segment is written.
    url_.host_end_ = url_.path_start_ = href_.size();
  }
  p_ = end;
  return State::path_start;
}

Parser::State Parser::path_start() {
  // A special URL goes on to the path state even with no input left, where the empty segment still
  // writes "/". Other URLs may end here with an empty path.
  if (special_) {
    if (c() == '/' || c() == '\\') ++p_;
    return State::path;
  }
  if (at_end()) return State::done;
  if (c() == '?') {
    ++p_;
    return State::query;
  }
  if (c() == '#') {
    ++p_;
    return State::fragment;
  }
  if (c() == '/') ++p_;
  return State::path;
}

// Each pass reads one segment and writes it with its leading '/', then consumes the delimiter that
// ended it. A backslash separates segments only in special URLs.
Parser::State Parser::path_segments() {
  for (;;) {
    const std::size_t start = p_;
    while (p_ < in_.size() && !ends_authority(in_[p_])) ++p_;
    const std::string_view segment = in_.substr(start, p_ - start);
    const bool slash = is_slash(c()) && !at_end();
    if (is_double_dot(segment)) {
      shorten_path();
      // A trailing dot segment still leaves a final slash: "/a/b/.." shortens to "/a" and becomes
      // "/a/". In "/a/b/../c" the next segment brings its own slash, giving "/a/c".
      if (!slash) href_ += '/';
    } else if (is_single_dot(segment)) {
      if (!slash) href_ += '/';
    } else if (file_ && path().empty() && is_windows_drive_letter(segment)) {
      href_ += '/';
      href_ += segment[0];
      href_ += ':';
    } else {
      href_ += '/';
      append_encoded(href_, segment, kPathSet);
    }
    if (at_end()) return State::done;
    const char delimiter = in_[p_++];
    if (delimiter == '?') return State::query;
    if (delimiter == '#') return State::fragment;
  }
}

// The text is kept as one piece, so dot segments and slashes stay as written.
Parser::State Parser::opaque_path() {
  std::size_t end = p_;
  while (end < in_.size() && in_[end] != '?' && in_[end] != '#') ++end;
  append_encoded(href_, in_.substr(p_, end - p_), kC0ControlSet);
  p_ = end;
  if (at_end()) return State::done;
  return in_[p_++] == '?' ? State::query : State::fragment;
}

void Parser::shorten_path() {
  const std::string_view current = path();
  // A path that is just a drive, such as "/C:", is never shortened, so ".." cannot climb above it.
  if (file_ && current.size() == 3 && path_starts_with_drive_letter(current)) return;
  const std::size_t last_slash = current.rfind('/');
  if (last_slash != std::string_view::npos) href_.resize(url_.path_start_ + last_slash);
}

}  // namespace support::url::detail
