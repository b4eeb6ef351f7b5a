/*
 * Forwards the desktop entry point straight to `vantle::run`, adding no steps itself.
 */
#include "app.h"
#include "launcher/app_entry.h"

void vantle_desktop_main() { vantle::run(); }
