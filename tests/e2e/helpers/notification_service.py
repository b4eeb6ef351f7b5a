"""The stand-in desktop notification service (notification_service.cpp) on a test's bus."""
import os
import subprocess
import threading

from harness import wait_for


class NotificationService:
    def __init__(self, bus_address):
        self.process = subprocess.Popen([os.environ["VANTLE_NOTIFICATION_SERVICE"]], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True,
                                        env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus_address))
        self.lines = []
        threading.Thread(target=self._read, daemon=True).start()
        wait_for(lambda: "ready" in self.lines, what="the notification service")

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def invoke(self, notification, action, activation_token=""):
        """The user picks `action` of `notification`; a service that got an activation token
        for that click sends it just before."""
        self.process.stdin.write(f"invoke {notification} {action} {activation_token}\n")
        self.process.stdin.flush()

    def close(self):
        self.process.stdin.close()
        self.process.wait(10)
        self.process.stdout.close()
