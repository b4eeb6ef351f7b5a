"""What a real web app and its surroundings do to the window: the renderer dies (the kernel's
out-of-memory killer, a driver fault) and the window comes back; a service worker shows
notifications and answers navigations; a navigation is replaced before it finishes."""
import os
import signal
import subprocess
import threading

import harness
from harness import wait_for
from helpers.notification_service import NotificationService
from test_browsing import offline_story
from test_page_features import PageTestCase, page

# A service worker that takes over at once and answers the app's navigations from the network
# itself, except the first one to /inbox, which it fails (as one does whose fetch was cut
# short); it shows a notification when the page asks it to.
SERVICE_WORKER = b"""
self.addEventListener('install', e => self.skipWaiting());
self.addEventListener('activate', e => e.waitUntil(self.clients.claim()));
let failed = false;
self.addEventListener('fetch', e => {
  if (e.request.mode !== 'navigate') return;
  if (new URL(e.request.url).pathname === '/inbox' && !failed) {
    failed = true;
    e.respondWith(Promise.reject(new TypeError('Load failed')));
  } else {
    e.respondWith(fetch(e.request));
  }
});
self.addEventListener('message', e => {
  if (e.data !== 'flood') return self.registration.showNotification('from-sw', {body: 'sw body'});
  for (let i = 0; i < 300; i++)
    self.registration.showNotification('flood ' + i, {body: "<b>sw</b> <a href='file:///etc'>body</a>"});
});
self.addEventListener('notificationclick', e => e.waitUntil(fetch('/report?clicked:' + e.notification.title)));
"""


# A service worker of an app that works offline: it answers navigations from its cache, fills
# the cache from the network, and fails a navigation it has neither for (as a real one does,
# with its own words, which must never reach the screen).
CACHING_WORKER = b"""
self.addEventListener('install', e => self.skipWaiting());
self.addEventListener('activate', e => e.waitUntil(self.clients.claim()));
self.addEventListener('fetch', e => {
  if (e.request.mode !== 'navigate') return;
  e.respondWith(caches.open('pages').then(cache => cache.match(e.request).then(hit => hit || fetch(e.request).then(
      response => cache.put(e.request, response.clone()).then(() => response),
      () => Promise.reject(new Error('request-not-in-cache'))))));
});
"""


def with_service_worker(when_controlled=""):
    """A page that registers the service worker, reports once it is in control, then runs
    `when_controlled`."""
    return page("""
navigator.serviceWorker.register('/sw.js').then(() => navigator.serviceWorker.ready).then(registration => {
  const controlled = () => { report('controlled:' + location.pathname); WHEN };
  if (navigator.serviceWorker.controller) controlled();
  else navigator.serviceWorker.addEventListener('controllerchange', controlled, {once: true});
});""".replace("WHEN", when_controlled))


def web_processes(pid):
    """The engine's renderers among the children of `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().split(b"\0")[0]
        except OSError:
            continue
        if parent == pid and command.endswith(b"WebKitWebProcess"):
            found.append(int(entry))
    return found


class CrashRecoveryTest(PageTestCase):
    def setUp(self):
        super().setUp()
        self.server.routes["/"] = lambda req: (200, {}, page("report('run:' + performance.timeOrigin);"))

    def runs(self):
        return [r for r in self.reports() if r.startswith("run:")]

    def kill_renderers(self, app):
        renderers = wait_for(lambda: web_processes(app.pid), what="the web process")
        for pid in renderers:
            os.kill(pid, signal.SIGKILL)

    def test_the_page_comes_back_and_a_renderer_that_keeps_dying_stops_at_the_crash_page(self):
        app, window = self.start()
        wait_for(lambda: len(self.runs()) == 1, what="the page's script")
        for reload in range(1, 4):
            self.kill_renderers(app)
            wait_for(lambda: len(self.runs()) == reload + 1, what=f"the page's script after reload {reload}")
        self.kill_renderers(app)
        self.wait_for_line(app, "ended 4 times in a row, each within 10 min of the last; showing the crash page")
        wait_for(lambda: sum("window `main` finished loading" in l for l in app.lines()) == 5, what="the crash page")
        self.screenshot("crash.png")
        self.assertEqual(sum("reloading " + harness.ORIGIN + "/ in a new web process" in l for l in app.lines()), 3)
        self.assertEqual(len(self.runs()), 4)

        # The crash page's one link loads the page again when the user asks.
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
        subprocess.run(["xdotool", "key", "--delay", "100", "Tab", "Return"], check=True)
        wait_for(lambda: len(self.runs()) == 5, what="the page after Reload")
        self.quit(app)
        self.assertEqual(len(self.runs()), 5)


class ServiceWorkerTest(PageTestCase):
    def setUp(self):
        super().setUp()
        self.server.routes["/sw.js"] = lambda req: (200, {"Content-Type": "text/javascript"}, SERVICE_WORKER)

    def test_a_workers_notification_is_the_apps_and_a_click_reaches_window_and_worker(self):
        self.server.routes["/"] = lambda req: (200, {}, with_service_worker("registration.active.postMessage('notify');"))
        notifications = NotificationService(self.bus.address)
        self.addCleanup(notifications.close)
        app, window = self.start()
        wait_for(lambda: len(notifications.lines) == 2, what="the worker's notification")
        self.assertEqual(notifications.lines[1], f"notify 1 Vantle|{harness.IDENTIFIER}|from-sw|sw body|default,Open")

        self.click_brings_the_window_back(notifications, window, "clicked:from-sw")
        self.quit(app)

    def test_a_flood_of_worker_notifications_keeps_the_pages_rate_and_its_markup_is_text(self):
        self.server.routes["/"] = lambda req: (200, {}, with_service_worker("registration.active.postMessage('flood');"))
        notifications = NotificationService(self.bus.address)
        self.addCleanup(notifications.close)
        app, _ = self.start()
        self.wait_for_line(app, "dropped a service worker's notification: more than 3 in 5 s")
        wait_for(lambda: len(notifications.lines) == 4, what="the three notifications within the rate")
        self.quit(app)
        self.assertEqual(len(notifications.lines), 4)
        self.assertEqual(notifications.lines[1],
                         f"notify 1 Vantle|{harness.IDENTIFIER}|flood 0|&lt;b&gt;sw&lt;/b&gt; "
                         "&lt;a href=&apos;file:///etc&apos;&gt;body&lt;/a&gt;|default,Open")

    def test_a_navigation_the_worker_fails_shows_no_offline_page(self):
        self.server.routes["/"] = lambda req: (200, {}, with_service_worker("location.href = '/inbox';"))
        self.server.routes["/inbox"] = lambda req: (200, {}, with_service_worker())
        app, _ = self.start()
        self.wait_for_line(app, f"window `main` failed to load {harness.ORIGIN}/inbox: WebKitServiceWorker ")
        self.wait_for_line(app, f"127.0.0.1 can be reached; leaving the service worker's failure of {harness.ORIGIN}"
                                "/inbox to the page")
        # The server is there all along: the next try gets the page.
        self.hand_over("vantle://x/inbox")
        self.wait_report("controlled:/inbox")
        self.assertFalse([l for l in app.lines() if "showing the offline page" in l])
        self.quit(app)


class CachingServiceWorkerTest(PageTestCase):
    """A handed-over link in a window whose page a service worker answers from its cache."""

    def setUp(self):
        super().setUp()
        self.routes = {
            "/sw.js": lambda req: (200, {"Content-Type": "text/javascript"}, CACHING_WORKER),
            "/": lambda req: (200, {}, with_service_worker()),
            "/inbox": lambda req: (200, {}, with_service_worker()),
        }
        self.server.routes.update(self.routes)

    def start_controlled(self):
        app, _ = self.start()
        self.wait_report("controlled:/")
        return app

    def navigations(self, app):
        return [l for l in app.lines() if "navigating to deep link: " in l]

    def test_a_handed_over_link_loads_once(self):
        app = self.start_controlled()
        self.hand_over("vantle://x/inbox")
        self.wait_report("controlled:/inbox")
        self.wait_for_line(app, f"window `main` finished loading {harness.ORIGIN}/inbox")
        self.quit(app)
        self.assertEqual(len(self.navigations(app)), 1, self.navigations(app))
        self.assertEqual(self.server.paths().count("/inbox"), 1, self.server.paths())
        # Nothing failed, so the worker's words had no way to the screen.
        self.assertFalse([l for l in app.lines() if "failed to load" in l])

    def test_an_outage_shows_the_offline_page_and_the_window_comes_back_by_itself(self):
        app = self.start_controlled()
        self.server.close()
        self.hand_over("vantle://x/inbox")
        inbox = harness.ORIGIN + "/inbox"
        self.wait_for_line(app, f"window `main` failed to load {inbox}: WebKitServiceWorker ")
        self.wait_for_line(app, f"showing the offline page for {inbox}: 127.0.0.1 refused the connection.")
        # A retry goes through the worker too, fails alike, and shows the page again.
        wait_for(lambda: offline_story(app.lines(), "/inbox")[:3] == ["offline", "retry", "offline"],
                 what=f"a retry that failed; got {offline_story(app.lines(), '/inbox')}")

        self.server = harness.WebServer(self.routes)
        self.addCleanup(self.server.close)
        self.wait_report("controlled:/inbox")
        self.wait_for_line(app, f"window `main` finished loading {inbox}")
        self.quit(app)
        self.assertEqual(offline_story(app.lines(), "/inbox")[-1], "retry")
        self.assertFalse([l for l in app.lines() if "leaving the service worker's failure" in l])


class ReplacedNavigationTest(PageTestCase):
    def setUp(self):
        super().setUp()
        replaced = threading.Event()
        self.addCleanup(replaced.set)
        # The first navigation is still waiting for its answer when the page starts another.
        self.server.routes["/slow"] = lambda req: replaced.wait(30) and (200, {}, harness.START_PAGE)
        self.server.routes["/fast"] = lambda req: replaced.set() or (200, {}, harness.START_PAGE)
        self.server.routes["/"] = lambda req: (200, {}, page(
            "location.href = '/slow'; setTimeout(() => { location.href = '/fast'; }, 500);"))

    def test_a_replaced_navigation_shows_no_offline_page(self):
        app = self.launch()
        self.wait_for_line(app, "window `main` finished loading " + harness.ORIGIN + "/fast")
        self.wait_for_line(app, "window `main` failed to load " + harness.ORIGIN + "/slow: ")
        self.assertFalse([l for l in app.lines() if "showing the offline page" in l])
        self.quit(app)


if __name__ == "__main__":
    harness.main()
