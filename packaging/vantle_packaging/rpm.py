"""vantle-desktop-<version>-1.x86_64.rpm, built with rpmbuild from the staged tree."""
import os
import string
import textwrap
import time

from .build_info import PACKAGE_NAME, release_timestamp
from .commands import run
from .staging import copy_tree, mark_package_kind

SPEC_TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "rpm", "vantle-desktop.spec.in")


def build_rpm(info, staged, out_dir, work):
    root = copy_tree(staged, os.path.join(work, "rpm"))
    mark_package_kind(root, "rpm")
    spec = os.path.join(work, "vantle-desktop.spec")
    with open(SPEC_TEMPLATE, encoding="utf-8") as f:
        template = string.Template(f.read())
    with open(spec, "w", encoding="utf-8") as f:
        f.write(template.substitute(
            version=info.package_version,
            semver=spec_text(info.version),
            product=spec_text(info.product_name),
            summary=spec_text(info.description),
            homepage=spec_text(info.web_origin + "/"),
            maker=spec_text(info.maker),
            maintainer=spec_text(info.maintainer),
            description=spec_text(textwrap.fill(info.long_description, width=78)),
            staged=root,
            files="\n".join(file_list(root)),
            changelog_date=time.strftime("%a %b %d %Y", time.gmtime(release_timestamp())),
        ))
    top = os.path.join(work, "rpmbuild")
    run(["rpmbuild", "-bb", "--target", "x86_64", "--quiet",
         "--define", f"_topdir {top}",
         "--define", f"_rpmdir {out_dir}",
         "--define", "_rpmfilename %{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}.rpm",
         "--define", "_build_id_links none",
         "--define", "use_source_date_epoch_as_buildtime 1",
         spec])
    return os.path.join(out_dir, info.rpm_name)


def spec_text(text):
    # rpm expands macros in every value: a literal "%" is written "%%".
    return text.replace("%", "%%")


def file_list(root):
    """Every file, and the directories that belong to this package alone (those named after
    it, with everything below them); shared directories such as the icon theme's are left
    to the packages that own them."""
    entries = []
    for dirpath, dirs, files in os.walk(root):
        dirs.sort()
        relative = "/" + os.path.relpath(dirpath, root)
        if PACKAGE_NAME in relative.split("/"):
            entries.append(f"%dir {quoted(relative)}")
        entries.extend(quoted(os.path.join(relative, name)) for name in sorted(files))
    return entries


def quoted(path):
    return f'"{path}"' if any(c.isspace() for c in path) else path
