"""vantle-desktop_<version>_amd64.deb, built with dpkg-deb from the staged tree."""
import gzip
import hashlib
import os
import textwrap
import time

from .build_info import PACKAGE_NAME, release_timestamp
from .commands import run
from .staging import PROGRAMS, copy_tree, mark_package_kind

# What the programs need besides the libraries they link (dpkg-shlibdeps finds those): the
# tray library is loaded at run time, TLS in the web view and the updater comes from
# glib-networking, the scheme registration runs xdg-mime and
# update-desktop-database, and spell checking needs a dictionary (English when the locale's
# language has none).
RUN_TIME_DEPENDS = ["libayatana-appindicator3-1", "glib-networking", "xdg-utils",
                    "desktop-file-utils", "hunspell-en-us | hunspell-dictionary"]
# The updater asks for permission to install through pkexec first; it falls back to the
# password dialogs and sudo without it.
RECOMMENDS = ["pkexec"]


def build_deb(info, staged, out_dir, work):
    root = copy_tree(staged, os.path.join(work, "deb"))
    mark_package_kind(root, "deb")
    write_changelog(info, root)
    os.makedirs(os.path.join(root, "DEBIAN"))
    depends = linked_depends(root, work) + RUN_TIME_DEPENDS
    write_md5sums(root)
    write_control(info, root, depends)
    path = os.path.join(out_dir, info.deb_name)
    run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, path])
    return path


def linked_depends(root, work):
    """The packages of the libraries the three programs link, with the versions they need."""
    project = os.path.join(work, "shlibdeps")
    os.makedirs(os.path.join(project, "debian"))
    with open(os.path.join(project, "debian", "control"), "w") as f:
        f.write(f"Source: {PACKAGE_NAME}\n\nPackage: {PACKAGE_NAME}\nArchitecture: amd64\n")
    out = run(["dpkg-shlibdeps", "-O", *(f"-e{os.path.join(root, p)}" for p in PROGRAMS)], cwd=project)
    for line in out.splitlines():
        if line.startswith("shlibs:Depends="):
            return [d.strip() for d in line.split("=", 1)[1].split(",") if d.strip()]
    return []


def write_changelog(info, root):
    # A package without a Debian revision is native: its changelog is changelog.gz.
    when = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(release_timestamp()))
    text = (f"{PACKAGE_NAME} ({info.package_version}) stable; urgency=medium\n\n"
            f"  * {info.product_name} {info.version}.\n\n -- {info.maintainer}  {when}\n")
    path = os.path.join(root, "usr", "share", "doc", PACKAGE_NAME, "changelog.gz")
    with open(path, "wb") as f:
        f.write(gzip.compress(text.encode(), compresslevel=9, mtime=0))
    os.chmod(path, 0o644)


def write_md5sums(root):
    lines = []
    for dirpath, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d != "DEBIAN")
        for name in sorted(files):
            path = os.path.join(dirpath, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as f:
                lines.append(f"{hashlib.md5(f.read()).hexdigest()}  {os.path.relpath(path, root)}\n")
    write_control_file(root, "md5sums", "".join(lines))


def installed_size_kib(root):
    total = 0
    for dirpath, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d != "DEBIAN"]
        total += 1 + sum(-(-os.lstat(os.path.join(dirpath, n)).st_size // 1024) for n in files)
    return total


def write_control(info, root, depends):
    body = textwrap.fill(info.long_description, width=78, initial_indent=" ", subsequent_indent=" ")
    fields = [
        ("Package", PACKAGE_NAME),
        ("Version", info.package_version),
        ("Architecture", "amd64"),
        ("Maintainer", info.maintainer),
        ("Installed-Size", str(installed_size_kib(root))),
        ("Depends", ", ".join(depends)),
        ("Recommends", ", ".join(RECOMMENDS)),
        ("Section", "net"),
        ("Priority", "optional"),
        ("Homepage", info.web_origin + "/"),
        ("Description", f"{info.description}\n{body}"),
    ]
    write_control_file(root, "control", "".join(f"{k}: {v}\n" for k, v in fields))


def write_control_file(root, name, text):
    path = os.path.join(root, "DEBIAN", name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, 0o644)

