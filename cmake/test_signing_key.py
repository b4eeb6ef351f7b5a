"""Makes the update-signing key of a test build, once per build tree, and prints its public
half as the VANTLE_UPDATER_PUBKEY setting takes it (Base64 of the public key file).

A test build trusts this key instead of the maker's, so its tests can sign update packages
while they run. The secret half has no password and stays in the build tree; nothing that
ships is built with it.
"""
import base64
import os
import subprocess
import sys


def main(directory):
    public = os.path.join(directory, "update-signing.pub")
    secret = os.path.join(directory, "update-signing.key")
    if not (os.path.isfile(public) and os.path.isfile(secret)):
        os.makedirs(directory, exist_ok=True)
        while True:
            subprocess.run(["minisign", "-G", "-W", "-f", "-p", public, "-s", secret], check=True,
                           stdout=subprocess.DEVNULL)
            # minisign writes the key id in the comment without leading zeros; the setting
            # wants all 16 digits, so a key whose id starts with 0 is made again.
            with open(public, "rb") as f:
                if len(f.read().split(b"\n")[0]) == 55:
                    break
    with open(public, "rb") as f:
        sys.stdout.write(base64.b64encode(f.read()).decode())


if __name__ == "__main__":
    main(sys.argv[1])
