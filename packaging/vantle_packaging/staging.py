"""The installed tree every package format starts from: the build installed below /usr,
stripped, with compressed manual pages and the file modes packages carry."""
import gzip
import os
import shutil
import sys

from .build_info import APP_LIBRARY, PRIVATE_LIBDIR, PackagingError
from .commands import run

PROGRAMS = ("usr/bin/vantle-desktop", APP_LIBRARY, f"{PRIVATE_LIBDIR}/web-extension/libwick_web_process.so")
SET_PACKAGE_KIND = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "set-package-kind")


def stage(build_dir, root):
    run(["cmake", "--install", build_dir, "--prefix", "/usr", "--strip"], env=dict(os.environ, DESTDIR=root))
    missing = [p for p in PROGRAMS if not os.path.isfile(os.path.join(root, p))]
    if missing:
        raise PackagingError(f"the build in {build_dir} lacks {', '.join(missing)}: build the targets "
                             "vantle-desktop, vantle-desktop-app and wick_web_process first")
    for program in PROGRAMS:
        # The compiler's version note: not needed at run time (what a Debian build strips).
        run(["objcopy", "--remove-section=.comment", os.path.join(root, program)])
    compress_manual_pages(root)
    normalize_modes(root)
    return root


def compress_manual_pages(root):
    man = os.path.join(root, "usr", "share", "man")
    for dirpath, _, files in os.walk(man):
        for name in files:
            if name.endswith(".gz"):
                continue
            path = os.path.join(dirpath, name)
            with open(path, "rb") as f:
                data = f.read()
            # No name and no time in the header: the same page gives the same bytes.
            with open(path + ".gz", "wb") as f:
                f.write(gzip.compress(data, compresslevel=9, mtime=0))
            os.remove(path)


def normalize_modes(root):
    """Directories 0755, files 0644, the programs in usr/bin 0755: whatever the umask of the
    build was. Shared objects are not executable (Debian policy)."""
    for dirpath, dirs, files in os.walk(root):
        os.chmod(dirpath, 0o755)
        for name in files:
            path = os.path.join(dirpath, name)
            if not os.path.islink(path):
                in_bin = os.path.relpath(dirpath, root) == os.path.join("usr", "bin")
                os.chmod(path, 0o755 if in_bin else 0o644)


def copy_tree(staged, destination):
    shutil.copytree(staged, destination, symlinks=True)
    return destination


def mark_package_kind(root, kind):
    """Patches the package-kind marker of the application library below root in place and
    reads it back."""
    library = os.path.join(root, APP_LIBRARY)
    run([sys.executable, SET_PACKAGE_KIND, library, kind])
    shown = run([sys.executable, SET_PACKAGE_KIND, "--show", library]).strip()
    if shown != kind:
        raise PackagingError(f"{library}: the package-kind marker reads {shown!r} after patching it to {kind!r}")
