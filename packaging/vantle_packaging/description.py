"""The long description that the Debian control file, the RPM spec and the metainfo share
in spirit: what the program is, in a few plain sentences."""


def long_description(info):
    name = info.product_name
    return (f"{name} shows the hosted {name} web application in a window of its own. "
            f"Links in the vantle: scheme open the matching page in the running window, "
            f"one instance runs per session, a tray icon stands beside the window, and "
            f"the application updates itself from signed packages.")
