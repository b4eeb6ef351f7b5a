#pragma once
// The basic URL parser's state machine (internal). It writes the serialisation straight into
// the record's href in component order (scheme, authority, path, query, fragment), so each
// state only appends, apart from ".." removing the last path segment.
#include <optional>
#include <string>
#include <string_view>

#include "support/url/fault.h"
#include "support/url/url.h"

namespace support::url::detail {

inline bool is_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

class Parser {
 public:
  Parser(std::string_view input, const Url* base, Url& url) : in_(input), base_(base), url_(url), href_(url.href_) {}

  Fault run();

 private:
  enum class State {
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_ignore_slashes,
    authority,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
    done,
    failed,
  };

  // The byte at the pointer, or '\0' past the end. Only comparisons with delimiters use
  // it, so a NUL in the input is never taken for the end: that test is at_end().
  char c() const { return p_ < in_.size() ? in_[p_] : '\0'; }
  bool at_end() const { return p_ >= in_.size(); }
  bool is_slash(char ch) const { return ch == '/' || (special_ && ch == '\\'); }
  // Ends an authority, a host or a port.
  bool ends_authority(char ch) const { return is_slash(ch) || ch == '?' || ch == '#'; }
  std::string_view path() const { return std::string_view(href_).substr(url_.path_start_); }

  State fail(Fault fault) {
    fault_ = fault;
    return State::failed;
  }

  State scheme();
  State no_scheme();
  State relative();
  State relative_slash();
  State authority();
  State file();
  State file_slash();
  State file_host();
  State path_start();
  State path_segments();
  State opaque_path();
  State query();
  State fragment();

  // Takes href_, holding just the lower-cased scheme so far, as the scheme.
  void finish_scheme();
  void copy_base_authority();
  void copy_base_path() { href_ += base_->pathname_view(); }
  void copy_base_query();
  // Takes the base's authority, path and query as the relative and file states do; the
  // next state when the input ends or goes on with a query or fragment, else nullopt (a
  // path follows).
  std::optional<State> inherit_base();
  void begin_empty_host();
  Fault write_port(std::string_view digits);
  void shorten_path();
  void finish();

  std::string_view in_;
  std::size_t p_ = 0;
  const Url* base_;
  Url& url_;
  std::string& href_;
  bool special_ = false;
  bool file_ = false;
  Fault fault_ = Fault::none;
};

}  // namespace support::url::detail
