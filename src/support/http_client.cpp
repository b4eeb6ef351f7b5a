/*
 * Performs blocking GET requests with libsoup. Client::create checks the options; send then makes
 * a private main context, a session, a cancellable and a deadline for the one call, follows
 * redirects in a loop of its own and streams the body to the handlers. fetch is send with a
 * handler that appends to a string. Calls share only the client's options, which they just read,
 * and the certificate path, taken from the environment once. Failures are values whose stage tells
 * how far the request came. In send the order of the locals matters, since each is used by those
 * declared after it.
 */
#include "support/http_client.h"

#include "support/gobject_ptr.h"

#include <fmt/format.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace support::http {
namespace {

// Large bodies (update packages) are read in large pieces: fewer reads from the socket and
// fewer calls into the body handler.
constexpr std::size_t kReceiveBufferSize = std::size_t{256} * 1024;

// Does not depend on the locale, as std::tolower would; bytes outside A to Z, those of UTF-8 text
// included, pass unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_scheme(std::string_view url) {
  const auto colon = url.find("://");
  std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  std::ranges::transform(scheme, scheme.begin(), ascii_lower);
  return scheme;
}

bool known_proxy_scheme(std::string_view proxy) {
  const auto scheme = lower_scheme(proxy);
  // The empty scheme of a bare "localhost:3128" matches no entry, so a proxy has to be written as
  // a full URL.
  return std::ranges::any_of(
      std::initializer_list<std::string_view>{"http", "https", "socks4", "socks4a", "socks5", "socks5h"},
      [&](std::string_view known) { return scheme == known; });
}

// The proxy as GIO names its kinds: its SOCKS 5 client always lets the proxy resolve the
// host name, which is what "socks5h" asks for.
std::string gio_proxy(std::string proxy) {
  if (lower_scheme(proxy) == "socks5h") proxy.replace(0, 7, "socks5");
  return proxy;
}

// For whatever fails before a connection is tried: the proxy option, a request header or the
// certificate file.
Failure build_failure(std::string detail) { return {Stage::build, "builder error: " + std::move(detail)}; }

// Callers pass the URL of the request, not the redirect target being fetched, so the message names
// what the user asked for.
Failure send_failure(std::string_view url, std::string_view detail) {
  return {Stage::send, fmt::format("error sending request for url ({}): {}", url, detail)};
}

// The session runs its sources on a main context of its own, pushed as this thread's default
// while the request lasts, so nothing of it reaches the context of the thread's other work.
class PrivateContext {
 public:
  // Push and pop must happen on the same thread and nest properly, which holds as long as this
  // object is a local variable. A copy would pop the context a second time, hence the deleted
  // copies.
  PrivateContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_.get()); }
  ~PrivateContext() { g_main_context_pop_thread_default(context_.get()); }
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;

 private:
  GMainContextPtr context_;
};

// The limit on one whole request, from connecting until the body has been read: when it
// passes, the request's operations are cancelled from a thread of its own.
class Deadline {
 public:
  // Keeps the bare pointer, so the cancellable must outlive this object. Without a limit no thread
  // is started and passed() stays false.
  Deadline(std::optional<std::chrono::milliseconds> limit, GCancellable* cancellable) {
    if (!limit) return;
    watcher_ = std::jthread([this, limit = *limit, cancellable](std::stop_token stop) {
      // The mutex guards nothing and nobody notifies the condition variable; they are there
      // because a timed wait that a stop token can interrupt needs them.
      std::mutex lock;
      std::condition_variable_any woken;
      std::unique_lock held(lock);
      // True means that the request ended first and the destructor asked for the stop; false means
      // that the whole limit went by.
      if (woken.wait_for(held, stop, limit, [&] { return stop.stop_requested(); })) return;
      // Set before the cancellation, so that the requesting thread, when its operation fails for
      // it, already finds passed() true and reports a timeout.
      passed_ = true;
      g_cancellable_cancel(cancellable);
    });
  }

  bool passed() const { return passed_; }

 private:
  std::atomic<bool> passed_ = false;
  std::jthread watcher_;  // declared last: stopped and joined first
};

// What a failed operation says; a cancelled one failed for the deadline.
std::string failure_text(const GErrorPtr& error, const Deadline& deadline) {
  // Asked first because GIO's error for a cancelled operation says only that it was cancelled, not
  // why.
  if (deadline.passed()) return "operation timed out";
  return error ? error->message : "unknown error";
}

// The TLS flags a request may pass with: none by default; a certificate that is not trusted
// (unknown, expired, not yet valid, revoked, weak) with accept_invalid_certs; a name that does
// not match with accept_invalid_hostnames.
GTlsCertificateFlags tolerated_tls_errors(const Options& options) {
  // Each option adds its own bits: with accept_invalid_certs alone, a certificate issued for
  // another host is still refused.
  unsigned flags = 0;
  if (options.accept_invalid_certs)
    flags |= G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_NOT_ACTIVATED | G_TLS_CERTIFICATE_EXPIRED |
             G_TLS_CERTIFICATE_REVOKED | G_TLS_CERTIFICATE_INSECURE | G_TLS_CERTIFICATE_GENERIC_ERROR;
  if (options.accept_invalid_hostnames) flags |= G_TLS_CERTIFICATE_BAD_IDENTITY;
  return static_cast<GTlsCertificateFlags>(flags);
}

// Accepts only if no error is left once the tolerated ones are masked out. An expired certificate
// for the wrong host, with only accept_invalid_certs set, leaves BAD_IDENTITY and is refused.
gboolean accept_certificate(SoupMessage*, GTlsCertificate*, GTlsCertificateFlags errors, gpointer tolerated) {
  const auto allowed = static_cast<unsigned>(GPOINTER_TO_UINT(tolerated));
  return (static_cast<unsigned>(errors) & ~allowed) == 0 ? TRUE : FALSE;
}

// The CA file as a TLS database, read for each session: a few milliseconds beside a TLS
// handshake, for requests that come a few times a day, where a database kept for the
// process's life would hold its parsed certificates (megabytes) for nothing in between.
Outcome<GRef<GTlsDatabase>> tls_database() {
  const auto& file = certificate_file();
  // An empty reference is a success here: session_for then leaves the session with the system's
  // store.
  if (!file) return GRef<GTlsDatabase>();
  GErrorPtr error;
  // out() fills `error` when the temporary dies at the end of this statement, so it can be read
  // from the next statement on, not within this one.
  auto made = GRef<GTlsDatabase>::adopt(g_tls_file_database_new(file->c_str(), out(error)));
  if (!made) return std::unexpected(build_failure(fmt::format("certificate file {}: {}", *file, error->message)));
  return made;
}

// The flags libsoup expects of the URIs it is given, used for the first URL and for redirect
// targets alike. The cast is needed because combined C enum values are plain integers in C++.
constexpr auto kUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

// Other 3xx codes, such as 300 and 304, are final responses and go to the caller.
bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Copies every string out of the message, so the head stays valid after the message is gone.
// Repeated headers stay separate entries, in the order the iterator gives them.
Head head_of(SoupMessage* message, GUri* uri) {
  Head head;
  head.status = soup_message_get_status(message);
  const char* reason = soup_message_get_reason_phrase(message);
  head.reason = reason ? reason : "";
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message));
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) head.headers.push_back({name, value});
  // Points into head.headers, which must not grow while this is in use. If the header is repeated,
  // the first one counts.
  const std::string* length = head.header("Content-Length");
  head.content_length = length ? content_length_of(*length) : std::nullopt;
  // GLib allocates this string; the temporary frees it at the end of the statement, after the copy
  // into head.url.
  head.url = GChars(g_uri_to_string(uri)).get();
  return head;
}

using SessionRef = GRef<SoupSession>;

// Must run while the private context is the thread's default, since the session belongs to the
// context it is made under. The session takes its own references to the database and the resolver,
// so the local ones may go at the end.
Outcome<SessionRef> session_for(const Options& options) {
  auto database = tls_database();
  if (!database) return std::unexpected(database.error());
  auto session = SessionRef::adopt(soup_session_new());
  // Bodies are handed on as they were sent: a compressed package is the package.
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
  if (!options.user_agent.empty()) soup_session_set_user_agent(session.get(), options.user_agent.c_str());
  if (*database) soup_session_set_tls_database(session.get(), database->get());
  if (options.proxy) {
    const auto proxy = gio_proxy(*options.proxy);
    // The null list of ignored hosts means that no host bypasses the proxy, not even localhost.
    auto resolver = GRef<GProxyResolver>::adopt(g_simple_proxy_resolver_new(proxy.c_str(), nullptr));
    soup_session_set_proxy_resolver(session.get(), resolver.get());
  }
  return session;
}

}  // namespace

// The pointer leads into `headers` and is good only until that vector changes or the Head is
// destroyed.
const std::string* Head::header(std::string_view name) const {
  for (const auto& h : headers)
    if (same_header_name(h.name, name)) return &h.value;
  return nullptr;
}

const std::optional<std::string>& certificate_file() {
  // Initialised once even when several threads make the first call together; later changes to the
  // environment have no effect.
  static const std::optional<std::string> file = []() -> std::optional<std::string> {
    const char* value = std::getenv("SSL_CERT_FILE");
    if (value == nullptr || *value == '\0') return std::nullopt;
    return value;
  }();
  return file;
}

// The constructor is private, so a Client is first made here, after these checks.
Outcome<Client> Client::create(Options options) {
  if (options.proxy && !known_proxy_scheme(*options.proxy))
    return std::unexpected(build_failure(fmt::format("unsupported proxy URL `{}`", *options.proxy)));
  // send compares its count, which starts at 0, with this limit for equality; a negative limit
  // would never be met and redirects would have no end.
  if (options.max_redirects < 0) options.max_redirects = 0;
  return Client(std::move(options));
}

Outcome<Head> Client::send(const Request& request, const Handlers& handlers) const {
  // Done before anything is set up, so a bad header costs no connection. The value check refuses
  // CR and LF, which would otherwise start a new header line.
  for (const auto& h : request.headers)
    if (!check_header_name(h.name) || !check_header_value(h.value))
      return std::unexpected(build_failure(fmt::format("invalid header `{}`", h.name)));

  // Declared first so that it is popped last, after the session, message and stream made under it
  // are gone.
  PrivateContext context;
  const auto session = session_for(options_);
  if (!session) return std::unexpected(session.error());
  const auto cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
  // Declared after the cancellable so that its thread is joined before the cancellable is
  // released. The clock starts here and runs across all redirects, the body and the time spent in
  // the handlers.
  const Deadline deadline(options_.timeout, cancellable.get());
  const auto tolerated = tolerated_tls_errors(options_);

  // Reused by each call below: out() resets it every time, to null on success, so an earlier error
  // does not linger.
  GErrorPtr error;
  std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(request.url.c_str(), kUriFlags, out(error)),
                                                    g_uri_unref);
  if (!uri) return std::unexpected(send_failure(request.url, error->message));

  // `redirects` counts those already followed. With a limit of 2, the redirects met at 0 and 1 are
  // followed and the one met at 2 fails.
  for (long redirects = 0;; ++redirects) {
    const auto scheme = std::string_view(g_uri_get_scheme(uri.get()));
    if (scheme != "http" && scheme != "https")
      return std::unexpected(send_failure(request.url, fmt::format("unsupported URL scheme `{}`", scheme)));
    auto message = GRef<SoupMessage>::adopt(soup_message_new_from_uri("GET", uri.get()));
    // Redirects are followed here, so that their number in a row has the client's limit.
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    for (const auto& h : request.headers) soup_message_headers_append(headers, h.name.c_str(), h.value.c_str());
    // Connected before sending because the TLS handshake happens inside the send. The flags travel
    // in the pointer itself, so there is nothing to free.
    g_signal_connect(message.get(), "accept-certificate", G_CALLBACK(accept_certificate),
                     GUINT_TO_POINTER(static_cast<unsigned>(tolerated)));

    // Returns once the response head is in, with the body still unread. An HTTP error status such
    // as 404 is a success at this point.
    auto stream =
        GRef<GInputStream>::adopt(soup_session_send(session->get(), message.get(), cancellable.get(), out(error)));
    if (!stream) return std::unexpected(send_failure(request.url, failure_text(error, deadline)));

    const unsigned status = soup_message_get_status(message.get());
    // Belongs to the message, which lives until the end of this pass.
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
    // A redirect status without a Location header cannot be followed and is handed on as the final
    // response.
    if (is_redirect(status) && location != nullptr) {
      if (redirects == options_.max_redirects)
        return std::unexpected(send_failure(
            request.url, fmt::format("too many redirects: more than {} in a row", options_.max_redirects)));
      std::unique_ptr<GUri, decltype(&g_uri_unref)> next(
          g_uri_parse_relative(uri.get(), location, kUriFlags, out(error)), g_uri_unref);
      if (!next) return std::unexpected(send_failure(request.url, fmt::format("bad redirect: {}", error->message)));
      uri = std::move(next);
      continue;
    }

    Head head = head_of(message.get(), uri.get());
    // A missing handler counts as go_on. On stop, the stream is dropped with its body unread.
    if (handlers.on_head && handlers.on_head(head) == Flow::stop) return head;
    // Left uninitialised; only the first `got` bytes are looked at after a read.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReceiveBufferSize);
    std::uint64_t received = 0;
    while (true) {
      // May return fewer bytes than asked for, which is no sign of the end; 0 is the end and a
      // negative count an error.
      const gssize got =
          g_input_stream_read(stream.get(), buffer.get(), kReceiveBufferSize, cancellable.get(), out(error));
      if (got < 0)
        return std::unexpected(
            Failure{Stage::body, fmt::format("error reading response body: {}", failure_text(error, deadline))});
      // A connection that ends before the announced length is a cut body, not a short one.
      if (got == 0 && head.content_length && received < *head.content_length)
        return std::unexpected(
            Failure{Stage::body, fmt::format("error reading response body: the connection ended after {} of {} bytes",
                                             received, *head.content_length)});
      // Without a known length, the end of the stream is taken as the end of the body.
      if (got == 0) return head;
      received += static_cast<std::uint64_t>(got);
      // The view is valid only during the call, as the next read overwrites the buffer; a handler
      // that needs the bytes later must copy them.
      if (handlers.on_chunk &&
          handlers.on_chunk(std::string_view(buffer.get(), static_cast<std::size_t>(got))) == Flow::stop)
        return head;
    }
  }
}

// The handler may capture `response` by reference because send is done with it on return. If send
// fails midway, the part already read is discarded.
Outcome<Response> Client::fetch(const Request& request) const {
  Response response;
  auto head = send(request, {.on_head = nullptr, .on_chunk = [&](std::string_view chunk) {
                               response.body.append(chunk);
                               return Flow::go_on;
                             }});
  if (!head) return std::unexpected(head.error());
  response.head = std::move(*head);
  return response;
}

std::optional<std::uint64_t> content_length_of(std::string_view value) {
  if (!std::ranges::all_of(value, [](char c) { return c > ' ' && c < 0x7f; })) return std::nullopt;
  // from_chars takes no plus sign, so one is removed here: "+42" gives 42, while "+" and "++42"
  // fail the next test.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t length = 0;
  // The digits may still exceed 64 bits: 18446744073709551615 is accepted, 18446744073709551616 is
  // out of range and gives no length.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return length;
}

bool same_header_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

Result<> check_header_name(std::string_view name) {
  const auto token = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  };
  // An empty name has to be tested for itself, since all_of is true for an empty range.
  if (name.empty() || name.size() > 65535 || !std::ranges::all_of(name, token)) return fail("invalid HTTP header name");
  return {};
}

Result<> check_header_value(std::string_view value) {
  for (const char c : value) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be -61, fall below 0x20 and be
    // refused; as 195 it passes.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return fail("failed to parse header value");
  }
  return {};
}

std::string_view reason_phrase(long status) {
  static constexpr std::pair<long, std::string_view> kPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // Searches by the code alone. The phrases are literals, so the returned view stays valid for the
  // life of the process.
  const auto found = std::ranges::find(kPhrases, status, &std::pair<long, std::string_view>::first);
  return found != std::end(kPhrases) ? found->second : "<unknown status code>";
}

}  // namespace support::http
