/* The least a launch of a program linked like vantle-desktop costs: load the same GTK and
   WebKitGTK libraries, touch one, and exit. The hand-over benchmark prints it beside the
   second launch so the share of library start-up is visible. */
#include <webkit2/webkit2.h>

int main(void) { return webkit_get_major_version() > 0 ? 0 : 1; }
