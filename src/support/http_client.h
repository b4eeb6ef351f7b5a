#pragma once
// A small HTTP(S) client on libsoup 3, the HTTP library the web engine already brings into
// the process, for the updater's manifest requests and package downloads. Each request runs
// on a session of its own, made for it on the calling thread, and blocks that thread until
// it ends, so call it from a worker, never from the UI thread.
//
// TLS: certificates and host names are verified by default: against the file SSL_CERT_FILE
// names when the environment sets it (read once per process), else against the system's
// store, as the web views are.
//
// Proxies: Options::proxy, when given, carries every request whatever its scheme; otherwise
// the desktop's proxy settings apply, the same the web views follow (GIO's default proxy
// resolver: the desktop's settings, or the proxy environment variables where the desktop
// has none).
#include "support/error.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support::http {

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};

struct Options {
  // The User-Agent header, one product token such as "vantle-updater/0.1.2".
  std::string user_agent;
  // Limit on each whole request, from connecting until the body has been read.
  std::optional<std::chrono::milliseconds> timeout;
  // Proxy URL (http, https, socks4, socks4a, socks5, socks5h) for every scheme.
  std::optional<std::string> proxy;
  bool accept_invalid_certs = false;      // dangerous: no certificate verification
  bool accept_invalid_hostnames = false;  // dangerous: no host-name verification
  long max_redirects = 10;                // redirects followed in a row; one more fails
};

// A GET request. Headers are sent as given, in order, after the client's own (Host and
// User-Agent, which a header of the same name replaces). Bodies are taken as sent: no
// Accept-Encoding is asked for and nothing is decoded.
struct Request {
  std::string url;
  std::vector<Header> headers;
};

// The final response's status line and headers (after any redirects).
struct Head {
  long status = 0;
  std::string reason;  // the reason phrase as the server sent it
  std::vector<Header> headers;
  // The Content-Length header's value when it is a decimal number (see content_length_of);
  // unknown when the header is absent or holds anything else.
  std::optional<std::uint64_t> content_length;
  std::string url;  // the URL that answered, after redirects

  // The first header of that name (ASCII case-insensitive), or nullptr.
  const std::string* header(std::string_view name) const;
};

// Where a request failed: the client could not be built from the options or the request;
// the request was not sent or no response head arrived (connection, TLS, redirects,
// timeout); or the head arrived and reading the body failed.
enum class Stage { build, send, body };

struct Failure {
  Stage stage = Stage::send;
  std::string message;
  Error error() const { return Error{message}; }
};

template <class T = void>
using Outcome = std::expected<T, Failure>;

enum class Flow { go_on, stop };

struct Handlers {
  // Called once with the final response's head, before any of its body. `stop` ends the
  // transfer there (the body is not read) and the request succeeds with this head.
  std::function<Flow(const Head&)> on_head;
  // Called with each piece of the body, in order. `stop` ends the transfer there; the
  // request still succeeds.
  std::function<Flow(std::string_view chunk)> on_chunk;
};

// A response read whole.
struct Response {
  Head head;
  std::string body;
};

class Client {
 public:
  // Checks the options: an unusable proxy is a `build` failure ("builder error: ...").
  static Outcome<Client> create(Options options);

  const Options& options() const { return options_; }

  // Performs one GET, handing the head and the body to `handlers` as they arrive, and
  // returns the head. Blocks the calling thread. Safe to call from several threads at once.
  Outcome<Head> send(const Request& request, const Handlers& handlers = {}) const;

  // Performs one GET and reads the whole body into memory, whatever the status.
  Outcome<Response> fetch(const Request& request) const;

 private:
  explicit Client(Options options) : options_(std::move(options)) {}
  Options options_;
};

// The header checks of the update options: a name must be a non-empty HTTP token
// ("invalid HTTP header name"); a value may hold no character below space other than tab,
// and no DEL ("failed to parse header value").
Result<> check_header_name(std::string_view name);
Result<> check_header_value(std::string_view value);

// A Content-Length value as a number: visible ASCII only, an optional "+", then decimal
// digits that fit 64 bits. Anything else is no length at all.
std::optional<std::uint64_t> content_length_of(std::string_view value);

// Header names compare without regard to ASCII case.
bool same_header_name(std::string_view a, std::string_view b);

// The standard reason phrase of a status code ("Not Found"), or "<unknown status code>".
std::string_view reason_phrase(long status);

// The CA file handed to the TLS client: SSL_CERT_FILE's value when it is set and not empty;
// nothing means the system's store.
const std::optional<std::string>& certificate_file();

}  // namespace support::http
