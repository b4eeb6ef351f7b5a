#include "support/http_client.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <type_traits>

namespace support::http {
namespace {

constexpr long kReceiveBufferSize = 256L * 1024;

constexpr const char* kDefaultCertFile = "/etc/ssl/certs/ca-certificates.crt";
constexpr const char* kDefaultCertDir = "/etc/ssl/certs";

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// libcurl is loaded when the first request is made, not with the program: with the TLS and
// protocol libraries it brings and its global set-up it costs the process about 6 MiB, and
// most runs of the app make no request at all. Its entry points, as used here:
struct Curl {
  CURLcode (*global_init)(long flags) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;
};

// Loaded and set up once, then kept until the process ends.
const Result<const Curl*>& loaded_curl() {
  static const Result<const Curl*> loaded = []() -> Result<const Curl*> {
    constexpr const char* kLibrary = "libcurl.so.4";
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return fail(fmt::format("cannot load {}: {}", kLibrary, dlerror()));
    static Curl entries;
    auto load = [handle](auto& entry, const char* symbol) {
      entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(handle, symbol));
      return entry != nullptr;
    };
    if (!(load(entries.global_init, "curl_global_init") && load(entries.easy_init, "curl_easy_init") &&
          load(entries.easy_setopt, "curl_easy_setopt") && load(entries.easy_perform, "curl_easy_perform") &&
          load(entries.easy_getinfo, "curl_easy_getinfo") && load(entries.easy_cleanup, "curl_easy_cleanup") &&
          load(entries.easy_strerror, "curl_easy_strerror") && load(entries.slist_append, "curl_slist_append") &&
          load(entries.slist_free_all, "curl_slist_free_all")))
      return fail(fmt::format("{} lacks an entry point this client uses", kLibrary));
    entries.global_init(CURL_GLOBAL_DEFAULT);
    return &entries;
  }();
  return loaded;
}

// The loaded library; only after loaded_curl() succeeded.
const Curl& curl() { return **loaded_curl(); }

struct EasyDeleter {
  void operator()(CURL* easy) const { curl().easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};

// One request's state, shared with libcurl's callbacks.
struct Transfer {
  CURL* easy = nullptr;
  const Handlers* handlers = nullptr;
  Head head;
  std::vector<Header> block;  // headers of the response being received
  std::string reason;
  bool head_delivered = false;
  bool stopped = false;  // a handler asked to stop: the abort is not a failure

  // Hands the head of the current response to the handler; false when it asked to stop.
  bool deliver_head() {
    head_delivered = true;
    long status = 0;
    curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    const char* effective = nullptr;
    curl().easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    head.status = status;
    head.reason = reason;
    head.headers = block;
    const std::string* length = head.header("Content-Length");
    head.content_length = length ? content_length_of(*length) : std::nullopt;
    head.url = effective ? effective : "";
    if (handlers->on_head && handlers->on_head(head) == Flow::stop) {
      stopped = true;
      return false;
    }
    return true;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t total = size * count;
  if (t.head_delivered) return total;  // trailers
  const std::string_view line(data, total);
  if (line.starts_with("HTTP/")) {
    // A new response begins (an interim, a redirect or the final one).
    t.block.clear();
    const auto code_start = line.find(' ');
    const auto reason_start = code_start == std::string_view::npos ? code_start : line.find(' ', code_start + 1);
    t.reason = reason_start == std::string_view::npos ? "" : std::string(trim(line.substr(reason_start + 1)));
  } else if (trim(line).empty()) {
    // End of a header block. A 2xx, 4xx or 5xx answer is final; a 1xx is interim and a
    // 3xx may be followed, so their heads wait for a body or the end of the transfer.
    long status = 0;
    curl().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && (status < 300 || status >= 400) && !t.deliver_head()) return 0;
  } else if ((line.front() == ' ' || line.front() == '\t') && !t.block.empty()) {
    t.block.back().value += " " + std::string(trim(line));  // folded continuation line
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    t.block.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }
  return total;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t total = size * count;
  if (!t.head_delivered && !t.deliver_head()) return 0;
  if (t.handlers->on_chunk && t.handlers->on_chunk(std::string_view(data, total)) == Flow::stop) {
    t.stopped = true;
    return 0;
  }
  return total;
}

bool known_proxy_scheme(std::string_view proxy) {
  const auto colon = proxy.find("://");
  if (colon == std::string_view::npos) return false;
  std::string scheme(proxy.substr(0, colon));
  std::ranges::transform(scheme, scheme.begin(), ascii_lower);
  for (const char* known : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"})
    if (scheme == known) return true;
  return false;
}

Failure build_failure(std::string detail) { return {Stage::build, "builder error: " + std::move(detail)}; }

}  // namespace

const std::string* Head::header(std::string_view name) const {
  for (const auto& h : headers)
    if (same_header_name(h.name, name)) return &h.value;
  return nullptr;
}

const CertificateLocations& certificate_locations() {
  static const CertificateLocations locations = [] {
    const auto from_env = [](const char* name, const char* fallback) {
      const char* value = std::getenv(name);
      return std::string(value && *value ? value : fallback);
    };
    return CertificateLocations{from_env("SSL_CERT_FILE", kDefaultCertFile), from_env("SSL_CERT_DIR", kDefaultCertDir)};
  }();
  return locations;
}

Outcome<Client> Client::create(Options options) {
  if (options.proxy && !known_proxy_scheme(*options.proxy))
    return std::unexpected(build_failure(fmt::format("unsupported proxy URL `{}`", *options.proxy)));
  if (options.max_redirects < 0) options.max_redirects = 0;
  return Client(std::move(options));
}

Outcome<Head> Client::send(const Request& request, const Handlers& handlers) const {
  if (const auto& loaded = loaded_curl(); !loaded) return std::unexpected(build_failure(loaded.error().message));
  std::unique_ptr<CURL, EasyDeleter> easy(curl().easy_init());
  if (!easy) return std::unexpected(build_failure("could not create a transfer handle"));
  CURL* e = easy.get();

  std::unique_ptr<curl_slist, ListDeleter> header_list;
  for (const auto& h : request.headers) {
    if (!check_header_name(h.name) || !check_header_value(h.value))
      return std::unexpected(build_failure(fmt::format("invalid header `{}`", h.name)));
    // "Name:" with nothing after it would remove the header; "Name;" sends it empty.
    const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    curl_slist* extended = curl().slist_append(header_list.get(), line.c_str());
    if (!extended) return std::unexpected(build_failure("out of memory"));
    (void)header_list.release();
    header_list.reset(extended);
  }

  Transfer transfer;
  transfer.easy = e;
  transfer.handlers = &handlers;
  char error_text[CURL_ERROR_SIZE] = {};

  const auto& certs = certificate_locations();
  const auto usable = [](const std::string& path) { return std::filesystem::exists(path) ? path.c_str() : nullptr; };

  curl().easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
  // Large bodies (update packages) arrive in larger pieces than libcurl's default of 16 KiB:
  // fewer reads from the socket and fewer calls into the body handler.
  curl().easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
  curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl().easy_setopt(e, CURLOPT_MAXREDIRS, options_.max_redirects);
  curl().easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!options_.user_agent.empty()) curl().easy_setopt(e, CURLOPT_USERAGENT, options_.user_agent.c_str());
  if (header_list) curl().easy_setopt(e, CURLOPT_HTTPHEADER, header_list.get());
  if (options_.timeout) {
    // libcurl reads 0 as "no limit"; a zero limit is the shortest one it has.
    const long ms = std::max<long>(1, static_cast<long>(options_.timeout->count()));
    curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, ms);
  }
  if (options_.proxy) {
    curl().easy_setopt(e, CURLOPT_PROXY, options_.proxy->c_str());
    curl().easy_setopt(e, CURLOPT_NOPROXY, "");  // the option overrides NO_PROXY too
  }
  // Certificate locations go to the TLS client, never into the environment. Each is handed
  // over only where it exists (as OpenSSL treats its own SSL_CERT_* defaults), so a missing
  // one fails verification rather than every request.
  for (const auto& [file_opt, dir_opt] :
       {std::pair{CURLOPT_CAINFO, CURLOPT_CAPATH}, std::pair{CURLOPT_PROXY_CAINFO, CURLOPT_PROXY_CAPATH}}) {
    curl().easy_setopt(e, file_opt, usable(certs.file));
    curl().easy_setopt(e, dir_opt, usable(certs.directory));
  }
  const long verify_peer = options_.accept_invalid_certs ? 0L : 1L;
  const long verify_host = options_.accept_invalid_hostnames ? 0L : 2L;
  curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, verify_peer);
  curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, verify_host);
  curl().easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYPEER, verify_peer);
  curl().easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYHOST, verify_host);
  curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl().easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl().easy_setopt(e, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl().easy_perform(e);
  if (transfer.stopped) return transfer.head;
  if (code != CURLE_OK) {
    const std::string detail = error_text[0] != '\0' ? std::string(error_text) : curl().easy_strerror(code);
    if (transfer.head_delivered)
      return std::unexpected(Failure{Stage::body, fmt::format("error reading response body: {}", detail)});
    return std::unexpected(
        Failure{Stage::send, fmt::format("error sending request for url ({}): {}", request.url, detail)});
  }
  if (!transfer.head_delivered && !transfer.deliver_head()) return transfer.head;
  return transfer.head;
}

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
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty() || !std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t length = 0;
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
  if (name.empty() || name.size() > 65535 || !std::ranges::all_of(name, token)) return fail("invalid HTTP header name");
  return {};
}

Result<> check_header_value(std::string_view value) {
  for (const char c : value) {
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
  const auto found = std::ranges::find(kPhrases, status, &std::pair<long, std::string_view>::first);
  return found != std::end(kPhrases) ? found->second : "<unknown status code>";
}

}  // namespace support::http
