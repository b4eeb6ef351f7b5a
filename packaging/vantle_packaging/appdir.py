"""The AppDir an AppImage is made from (docs/packaging.md), and the AppImage itself when
the maker has an appimagetool."""
import os
import shutil

from .commands import run
from .staging import copy_tree, mark_package_kind

APP_RUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "appimage", "AppRun")


def build_appdir(info, staged, out_dir):
    appdir = os.path.join(out_dir, f"{info.product_name}.AppDir")
    shutil.rmtree(appdir, ignore_errors=True)
    copy_tree(staged, appdir)
    mark_package_kind(appdir, "appimage")
    shutil.copy(APP_RUN, os.path.join(appdir, "AppRun"))
    os.chmod(os.path.join(appdir, "AppRun"), 0o755)
    # The image's top level carries the desktop entry and the icon it names. The entry there
    # also says which version the image is: the updater reads it before it installs an image.
    entry = f"{info.identifier}.desktop"
    with open(os.path.join(appdir, "usr", "share", "applications", entry)) as f:
        text = f.read()
    with open(os.path.join(appdir, entry), "w") as f:
        f.write(text.replace("[Desktop Entry]\n", f"[Desktop Entry]\nX-AppImage-Version={info.version}\n", 1))
    icon = f"{info.identifier}.png"
    shutil.copy(os.path.join(appdir, "usr", "share", "icons", "hicolor", "512x512", "apps", icon),
                os.path.join(appdir, icon))
    os.symlink(icon, os.path.join(appdir, ".DirIcon"))
    return appdir


def build_appimage(info, appdir, out_dir, appimagetool):
    path = os.path.join(out_dir, info.appimage_name)
    run([appimagetool, appdir, path], env=dict(os.environ, ARCH="x86_64"))
    return path
