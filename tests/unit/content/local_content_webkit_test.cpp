// The local content scheme inside a real WebKit web view (run under Xvfb).
#include "shell/local_content.h"

#include "support/gobject_ptr.h"
#include "webkit/page_script.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace wick {
namespace {

// Runs the main loop until `done` holds; false after 20 s.
using webkit_test::spin_until;

// A shown window with one web view whose context serves the local content scheme, each
// request answered with the origin `allow_origin_for` picks for the view.
class WebViewFixture : public ::testing::Test {
 protected:
  // GTK must be initialised before the first widget exists. The check variant reports a missing
  // display as a test failure, where gtk_init would end the process.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    // An ephemeral context keeps its website data in memory, and each test makes its own, so no
    // cache or cookie carries over from one test to the next.
    context_ = support::GRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    // The lambda looks up allow_origin_for when it is called, not here, so a test may still assign
    // that member after SetUp as long as it does so before load().
    register_local_content_scheme(context_.get(), [this](WebKitWebView* view) { return allow_origin_for(view); });
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_.get()));
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
    // The container takes over the view's floating reference. view_ is therefore only borrowed,
    // and destroying the window in TearDown releases the view with it.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast; the fixture travels as the user data instead of a capture.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       // WebKit reports FINISHED after a failed load too, so loaded_ means the
                       // load has ended, not that the page arrived. The tests check the content
                       // themselves.
                       if (event == WEBKIT_LOAD_FINISHED) static_cast<WebViewFixture*>(self)->loaded_ = true;
                     }),
                     this);
  }

  void TearDown() override { gtk_widget_destroy(window_); }

  // Clearing loaded_ first keeps the end of an earlier load from satisfying this wait. A fatal
  // failure here leaves only this helper; the calling test carries on.
  void load(const std::string& uri) {
    loaded_ = false;
    webkit_web_view_load_uri(view_, uri.c_str());
    ASSERT_TRUE(spin_until([this] { return loaded_; })) << uri;
  }

  // Runs an async function body in the page and returns its result, which it must give
  // as JSON text.
  nlohmann::json call(const char* body) { return webkit_test::run_page_script(view_, body); }

  std::function<std::string(WebKitWebView*)> allow_origin_for = [](WebKitWebView*) { return std::string(); };
  WebKitWebView* view_ = nullptr;

 private:
  support::GRef<WebKitWebContext> context_;
  GtkWidget* window_ = nullptr;
  // Set by the signal handler and read by load()'s predicate, both on the thread running the main
  // loop, so it needs no lock.
  bool loaded_ = false;
};

TEST_F(WebViewFixture, ShowsTheLoadingPage) {
  load("wick://localhost/");
  // Everything is measured in one script run, so the bar and row boxes belong to the same layout.
  // Client rectangles include transforms, so a pulse that scaled or moved the bars would upset the
  // exact sizes expected below.
  const auto page = call(R"(
    const bars = [...document.querySelectorAll('[aria-label="Loading Vantle"] > *')];
    const row = document.querySelector('[aria-label="Loading Vantle"]').getBoundingClientRect();
    return JSON.stringify({
      title: document.title,
      scripts: document.scripts.length,
      resources: performance.getEntriesByType('resource').length,
      text: document.body.innerText.trim(),
      row: {height: row.height, centreX: row.left + row.width / 2, centreY: row.top + row.height / 2,
            viewWidth: innerWidth, viewHeight: innerHeight},
      background: getComputedStyle(document.body).backgroundColor,
      bars: bars.map(bar => {
        const box = bar.getBoundingClientRect(), style = getComputedStyle(bar);
        return {left: box.left, width: box.width, height: box.height, bottom: box.bottom - row.top,
                colour: style.backgroundColor, radius: style.borderRadius, animation: style.animationName,
                duration: style.animationDuration, timing: style.animationTimingFunction,
                repeat: style.animationIterationCount, delay: style.animationDelay};
      }),
    });
  )");
  // These two checks must stay fatal and come first: page is const, and reading a missing key of a
  // const JSON object is undefined behaviour.
  ASSERT_FALSE(page.is_discarded());
  ASSERT_FALSE(page.contains("script error")) << page.dump();
  EXPECT_EQ(page["title"], "Vantle");
  EXPECT_EQ(page["scripts"], 0);
  EXPECT_EQ(page["resources"], 0);
  EXPECT_EQ(page["text"], "");  // the label is for assistive technology only
  EXPECT_EQ(page["background"], "rgb(255, 255, 255)");
  EXPECT_EQ(page["row"]["height"], 56);
  EXPECT_EQ(page["row"]["centreX"], page["row"]["viewWidth"].get<double>() / 2);
  EXPECT_EQ(page["row"]["centreY"], page["row"]["viewHeight"].get<double>() / 2);

  const auto& bars = page["bars"];
  ASSERT_EQ(bars.size(), 3u);
  const int heights[] = {32, 48, 56};
  const char* delays[] = {"0s", "0.15s", "0.3s"};
  for (int i = 0; i < 3; ++i) {
    const auto& bar = bars[i];
    SCOPED_TRACE(bar.dump());
    EXPECT_EQ(bar["width"], 14);
    EXPECT_EQ(bar["height"], heights[i]);
    EXPECT_EQ(bar["bottom"], 56);  // standing on the row's bottom edge
    EXPECT_EQ(bar["colour"], "rgb(37, 99, 235)");
    EXPECT_EQ(bar["radius"], "3px");
    EXPECT_EQ(bar["animation"], "pulse");
    EXPECT_EQ(bar["duration"], "1.2s");
    EXPECT_EQ(bar["timing"], "ease-in-out");
    EXPECT_EQ(bar["repeat"], "infinite");
    EXPECT_EQ(bar["delay"], delays[i]);
    // Neighbouring left edges lie one bar width plus the gap apart, 14 + 8 = 22 pixels. The first
    // bar has no neighbour to its left.
    if (i > 0) {
      EXPECT_EQ(bar["left"].get<double>() - bars[i - 1]["left"].get<double>(), 14 + 8);
    }
  }

  // What reaches the screen: the middle bar's centre is blue (at whatever point of its
  // pulse), the corner of the page white.
  cairo_surface_t* surface = nullptr;
  // The snapshot is asynchronous and its callback writes through the pointer to the local surface.
  // The error is not requested, so a failed snapshot leaves the pointer null and shows up as a
  // timed-out wait. The surface belongs to this test, which destroys it at the end.
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        *static_cast<cairo_surface_t**>(data) =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, nullptr);
      },
      &surface);
  ASSERT_TRUE(spin_until([&] { return surface != nullptr; }));
  // Cairo requires a flush before the pixel memory is read directly, so that pending drawing has
  // reached it.
  cairo_surface_flush(surface);
  // The stride counts bytes, so it is applied before the cast to 32-bit pixels. Each pixel is a
  // native-endian word, which makes the shifts independent of byte order: 0xff2563eb gives {37,
  // 99, 235}. Fractional coordinates are truncated.
  auto pixel = [&](double x, double y) {
    const int stride = cairo_image_surface_get_stride(surface);
    const auto* row = cairo_image_surface_get_data(surface) + static_cast<int>(y) * stride;
    const auto argb = reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(x)];
    return std::array<int, 3>{int(argb >> 16 & 0xff), int(argb >> 8 & 0xff), int(argb & 0xff)};
  };
  const double middle_x = bars[1]["left"].get<double>() + 7;
  // Half the row's height of 56 is 28. With a centre at y = 150 the row starts at 122, and the 48
  // pixel bar standing on its bottom edge has its centre at 122 + 56 - 24 = 154.
  const double row_top = page["row"]["centreY"].get<double>() - 28;
  const double middle_y = row_top + 56 - 48 / 2;
  const auto blue = pixel(middle_x, middle_y);
  // At full strength blue exceeds red by 235 - 37 = 198. Were the bar faded to half over white,
  // the gap would still be 99, so a margin of 50 tolerates a good part of such a fade while white,
  // with no gap, fails.
  EXPECT_GT(blue[2], blue[0] + 50) << blue[0] << "," << blue[1] << "," << blue[2];
  EXPECT_EQ(pixel(2, 2), (std::array{255, 255, 255}));
  cairo_surface_destroy(surface);
}

// A loopback HTTP server with one page, standing in for the hosted web application.
class PageServer {
 public:
  PageServer() : server_(support::GRef<SoupServer>::adopt(soup_server_new(nullptr, nullptr))) {
    soup_server_add_handler(
        server_.get(), "/",
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
          static constexpr std::string_view kPage = "<!DOCTYPE html><title>hosted</title><p>hosted page</p>";
          soup_server_message_set_status(message, 200, nullptr);
          // SOUP_MEMORY_STATIC makes libsoup use the bytes without copying them, so the page must
          // have static storage.
          soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, kPage.data(), kPage.size());
        },
        nullptr, nullptr);
    support::GErrorPtr error;
    // Port 0 lets the system pick a free port, so parallel test runs do not collide. Listening on
    // IPv4 alone leaves one address, whose URI is read below.
    soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, support::out(error));
    EXPECT_FALSE(error) << error->message;
    GSList* uris = soup_server_get_uris(server_.get());
    support::GChars text(g_uri_to_string(static_cast<GUri*>(uris->data)));
    url_ = text.get();
    // The list and its URIs belong to the caller. url_ already holds its own copy of the text by
    // now.
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }

  const std::string& url() const { return url_; }  // "http://127.0.0.1:<port>/"

 private:
  support::GRef<SoupServer> server_;
  std::string url_;
};

// A fetch refused by the cross-origin check rejects instead of returning a status, so the key
// tells the outcome: "status" for an answer the page may read, "failed" for a rejection.
constexpr const char* kFetchAppJs = R"(
  try {
    const response = await fetch('wick://localhost/app.js?build=7');
    return JSON.stringify({status: response.status, type: response.headers.get('content-type'),
                           body: await response.text()});
  } catch (e) {
    return JSON.stringify({failed: String(e)});
  }
)";

TEST_F(WebViewFixture, RemotePageFetchesLocalContentWithItsOriginAllowed) {
  PageServer server;
  // As in the application: the view's own start page decides the allowed origin.
  allow_origin_for = [&](WebKitWebView*) { return origin_of_start_url(server.url()); };
  load(server.url());
  const auto result = call(kFetchAppJs);
  ASSERT_TRUE(result.contains("status")) << result.dump();
  EXPECT_EQ(result["status"], 200);
  EXPECT_EQ(result["type"], "text/html");
  // The script asks for /app.js with a query, yet the expected answer is the /index.html body as
  // text/html. A status of 200 therefore does not show that the requested path exists.
  EXPECT_EQ(result["body"], *context::lookup_content("/index.html"));
}

TEST_F(WebViewFixture, RemotePageOfAnotherOriginIsRefusedTheContent) {
  PageServer server;
  // The hosted page lives on a loopback http origin, which can never equal this one. The page
  // itself still loads, because only its fetch of the local content crosses origins.
  allow_origin_for = [](WebKitWebView*) { return std::string("https://app.vantle.io"); };
  load(server.url());
  const auto result = call(kFetchAppJs);
  EXPECT_TRUE(result.contains("failed")) << result.dump();
}

}  // namespace
}  // namespace wick
