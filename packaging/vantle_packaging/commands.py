"""Runs the external programs of the packaging steps; a failure becomes a PackagingError
that carries the program's own words."""
import subprocess

from .build_info import PackagingError


def run(args, **kwargs):
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        output = (done.stderr or done.stdout).strip()[-3000:]
        raise PackagingError(f"{args[0]} failed (exit status {done.returncode}):\n{output}")
    return done.stdout
