// Who a call comes from, in real web views: the document that posted it, never the address
// the view is moving to; answers and channel data only for that document; and no page can
// move a frame onto the shell's own schemes.
#include "test_plugin.h"
#include "webview_harness.h"

#include "fakes/log_capture.h"

namespace wick::bridge::harness {
namespace {

class DocumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  std::string uri() const { return webkit_web_view_get_uri(web.view); }

  BridgeWebview web{test_plugins()};
};

// A hosted page that learnt the invoke key (by wrapping fetch while the bridge makes a call)
// and posts granted calls as fast as it can while it moves its own top frame. The flood
// stops after a few thousand calls: on a slow (sanitizer) build an endless one queues more
// calls than the shell can answer before the next page's load is due.
constexpr char kRacingPage[] = R"(<!doctype html><script>
  const realFetch = window.fetch
  let key
  window.fetch = (url, init) => { key = init.headers['Wick-Invoke-Key']; return realFetch(url, init) }
  window.learnKey = () => window.__WICK_INTERNALS__.invoke('plugin:app|version').catch(() => {})
  const post = () => window.ipc.postMessage(JSON.stringify(
      { cmd: 'plugin:test|echo', callback: 1, error: 2, payload: {}, options: {}, __WICK_INVOKE_KEY__: key }))
  window.race = (target) => {
    let left = 4000
    const flood = setInterval(() => {
      for (let i = 0; i < 50; ++i) post()
      if ((left -= 50) <= 0) clearInterval(flood)
    }, 0)
    setTimeout(() => { location.href = target }, 20)
  }
</script><p>racing</p>)";

TEST_F(DocumentTest, CallsRacingTheirOwnNavigationNeverCountAsLocal) {
  web.pages["/race"] = kRacingPage;
  const std::vector<std::string> targets{web.local_url("/"), "wick://localhost/", "ipc://localhost/x"};
  for (std::size_t i = 0; i < targets.size(); ++i) web.slow_redirects["/slow" + std::to_string(i)] = targets[i];

  for (int attempt = 0; attempt < 10; ++attempt) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      for (const auto& via : {web.remote_url("/slow" + std::to_string(i)), targets[i]}) {
        SCOPED_TRACE(via);
        web.load(web.remote_url("/race"));
        ASSERT_EQ(web.run("learnKey(); await new Promise((r) => setTimeout(r, 100));"
                          "return JSON.stringify(typeof key === 'string')"),
                  true);
        fakes::LogCapture log;
        web.run("race(" + nlohmann::json(via).dump() + "); return '1'");
        // The page posts until the navigation ends: the local test page has loaded in its
        // place, or the shell has refused the move onto its own scheme and the page stays.
        if (i == 0) {
          ASSERT_TRUE(spin_until([&] { return uri() == targets[0] && !webkit_web_view_is_loading(web.view); }));
        } else {
          const std::string refused = "warn refused a page's navigation to " + targets[i];
          ASSERT_TRUE(spin_until([&] { return std::ranges::count(log.lines(), refused) > 0; }));
        }
      }
    }
  }
  EXPECT_TRUE(web.served_local.empty()) << web.served_local.size() << " racing calls were served as local content";
  EXPECT_FALSE(web.served_remote.empty());
}

TEST_F(DocumentTest, PagesCannotNavigateOntoTheShellsSchemes) {
  web.slow_redirects["/to-wick"] = "wick://localhost/";
  web.slow_redirects["/to-ipc"] = "ipc://localhost/x";
  struct Case {
    const char* how;
    std::string script;  // TARGET is replaced by the URL
  };
  const std::vector<Case> cases{
      {"link click", "const a = document.createElement('a'); a.href = TARGET; document.body.append(a); a.click()"},
      {"location", "location.href = TARGET"},
      {"form post",
       "const f = document.createElement('form'); f.method = 'post'; f.action = TARGET; document.body.append(f); "
       "f.submit()"},
      {"window.open", "window.open(TARGET)"},
      {"target=_blank",
       "const a = document.createElement('a'); a.href = TARGET; a.target = '_blank'; document.body.append(a); "
       "a.click()"},
      {"iframe", "const f = document.createElement('iframe'); f.src = TARGET; document.body.append(f)"},
  };
  const std::vector<std::pair<std::string, std::string>> targets{{"wick://localhost/", "wick://localhost/"},
                                                                 {"ipc://localhost/x", "ipc://localhost/x"}};
  for (const auto& [target, refused] : targets) {
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& c : cases) {
      std::string script = c.script;
      script.replace(script.find("TARGET"), 6, nlohmann::json(target).dump());
      all.emplace_back(c.how, script);
    }
    all.emplace_back("302",
                     "location.href = " +
                         nlohmann::json(web.remote_url(target.starts_with("wick") ? "/to-wick" : "/to-ipc")).dump());
    for (const auto& [how, script] : all) {
      SCOPED_TRACE(how + " to " + target);
      web.load(web.remote_url("/"));
      web.run("window.stayed = 'here'; return '1'");
      fakes::LogCapture log;
      web.run(script + "; return '1'");
      const std::string line = "warn refused a page's navigation to " + refused;
      ASSERT_TRUE(spin_until([&] { return std::ranges::count(log.lines(), line) > 0; }));
      spin_for(100);
      EXPECT_EQ(web.run("return JSON.stringify(window.stayed)"), "here");
      EXPECT_EQ(uri(), web.remote_url("/"));
    }
  }
}

TEST_F(DocumentTest, SubframeCallsCarryTheSubframesOwnDocument) {
  // The remote frame catches the answers evaluated in it; the bridge itself lives in top
  // frames only.
  web.pages["/frame"] = R"(<!doctype html><script>
    window.__WICK_INTERNALS__ = { runCallback: (id, value) => parent.postMessage({ id, value }, '*') }
    window.addEventListener('message', (e) => window.ipc.postMessage(JSON.stringify(
        { cmd: 'plugin:test|echo', callback: 1, error: 2, payload: {}, options: {}, __WICK_INVOKE_KEY__: e.data })))
  </script>)";
  web.pages["/"] = "<!doctype html><iframe src='" + web.remote_url("/frame") + "'></iframe>";
  web.load(web.local_url("/"));
  const auto outcome = web.run(R"(
    const internals = window.__WICK_INTERNALS__
    const realFetch = window.fetch
    let key
    window.fetch = (url, init) => { key = init.headers['Wick-Invoke-Key']; return realFetch(url, init) }
    const own = await internals.invoke('plugin:test|echo')
    const frame = document.querySelector('iframe')
    if (!frame.contentWindow || document.readyState !== 'complete')
      await new Promise((resolve) => frame.addEventListener('load', resolve))
    const answer = new Promise((resolve) => window.addEventListener('message', (e) => resolve(e.data)))
    frame.contentWindow.postMessage(key, '*')
    return JSON.stringify({ own, frame: await answer }))");
  EXPECT_EQ(outcome,
            (nlohmann::json{{"own", nlohmann::json::object()},
                            {"frame", {{"id", 2}, {"value", "Command plugin:test|echo not allowed by ACL"}}}}));
  EXPECT_EQ(web.served_local, std::vector<std::string>{"plugin:test|echo"});
  EXPECT_EQ(web.served_remote, std::vector<std::string>{"plugin:test|echo"});
}

TEST_F(DocumentTest, AnswersForAReplacedDocumentAreDropped) {
  // The first page can only use the message transport; the next one records what would
  // reach it.
  web.pages["/"] = "<!doctype html><meta http-equiv='Content-Security-Policy' content=\"connect-src 'none'\">";
  web.pages["/next"] =
      "<!doctype html><script>window.arrived = []; console.warn = (m) => window.arrived.push(String(m))</script>";
  web.load(web.local_url("/"));
  web.run("window.__WICK_INTERNALS__.invoke('plugin:test|slow'); return '1'");
  web.load(web.local_url("/next"));
  spin_for(600);
  EXPECT_EQ(web.run("return JSON.stringify(window.arrived)"), nlohmann::json::array());
  EXPECT_EQ(web.served_local, std::vector<std::string>{"plugin:test|slow"});
}

TEST_F(DocumentTest, ChannelDataOfAnEarlierDocumentIsNotFound) {
  web.pages["/next"] = "<!doctype html><p>next</p>";
  web.load(web.local_url("/"));
  // The message is sent after the page has moved on: it is dropped, not left for the next.
  web.run(R"(
    const internals = window.__WICK_INTERNALS__
    const id = internals.transformCallback(() => {})
    internals.invoke('plugin:test|late_stream', { channel: `__CHANNEL__:${id}` })
    return '1')");
  web.load(web.local_url("/next"));
  spin_for(600);
  EXPECT_EQ(web.run(R"(
    const fetch = (id) => window.__WICK_INTERNALS__.invoke('plugin:__WICK_CHANNEL__|fetch', null,
        { headers: { 'Wick-Channel-Id': String(id) } }).catch((e) => e)
    return JSON.stringify([await fetch(0), await fetch(1)]))"),
            nlohmann::json::parse(R"(["data not found", "data not found"])"));
}

}  // namespace
}  // namespace wick::bridge::harness
