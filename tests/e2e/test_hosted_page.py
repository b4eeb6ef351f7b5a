"""What the hosted web application sees of the shell: the bridge globals, the refusal of
every command (it is remote content), the local content it may fetch, and the app's name in
the user agent."""
import json
import os
import urllib.parse

import harness
from harness import AppTestCase, wait_for

PAGE = b"""<!doctype html><html><head><title>hosted</title></head><body><script>
const report = (what, value) => fetch('/report?' + encodeURIComponent(JSON.stringify([what, value])));
report('isWick', window.isWick === true);
for (const cmd of ['plugin:shell|open', 'plugin:event|listen', 'app_command']) {
  window.__WICK_INTERNALS__.invoke(cmd, {})
    .then(v => report(cmd, {resolved: v}), e => report(cmd, {rejected: e}));
}
fetch('wick://localhost/app.js').then(async r => report('local', {
  status: r.status, type: r.headers.get('content-type'),
  bars: (await r.text()).includes('Loading Vantle')}), e => report('local', {error: String(e)}));
</script></body></html>"""


class HostedPageTest(AppTestCase):
    routes = {"/": lambda req: (200, {}, PAGE)}

    def reports(self):
        out = {}
        for path in self.server.paths():
            if path.startswith("/report?"):
                what, value = json.loads(urllib.parse.unquote(path[len("/report?"):]))
                out[what] = value
        return out

    def test_bridge_refuses_every_command_and_local_content_is_served(self):
        app = self.launch()
        self.wait_loaded(app)
        reports = wait_for(lambda: (r := self.reports()) and len(r) == 5 and r, what="five reports")
        self.assertEqual(reports["isWick"], True)
        for cmd in ("plugin:shell|open", "plugin:event|listen", "app_command"):
            self.assertEqual(reports[cmd], {"rejected": f"Command {cmd} not allowed by ACL"})
        # A cross-origin fetch that succeeds proves Access-Control-Allow-Origin named this
        # origin: pages cannot read that header themselves.
        self.assertEqual(reports["local"], {"status": 200, "type": "text/html", "bars": True})

    def test_the_user_agent_is_the_engines_with_the_app_after_it(self):
        app = self.launch()
        self.wait_loaded(app)
        with self.server.lock:
            agent = self.server.requests[0][1]["User-Agent"]
        self.assertTrue(agent.startswith("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/"), agent)
        self.assertTrue(agent.endswith(" Vantle/" + os.environ["VANTLE_VERSION"]), agent)


if __name__ == "__main__":
    harness.main()
