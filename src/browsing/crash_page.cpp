/*
 * Fills the status page layout shared with the offline page with crash wording: the cause selects
 * the detail sentence, and the address to reload becomes the link's target. It only builds the
 * text; loading it is left to the caller.
 */
#include "browsing/crash_page.h"

#include "browsing/offline_page.h"

#include <fmt/format.h>

namespace browsing {

std::string render_crash_page(std::string_view product_name, CrashCause cause, std::string_view reload_uri) {
  return render_status_page({
      .busy = false,
      .headline = fmt::format("{} stopped unexpectedly", product_name),
      .detail = cause == CrashCause::out_of_memory
                    ? fmt::format("The page needed more memory than {} allows, several times in a row.", product_name)
                    : std::string("The page stopped working several times in a row."),
      .status = fmt::format("{} will not reload it by itself.", product_name),
      .link_label = "Reload",
      .link = std::string(reload_uri),
  });
}

}  // namespace browsing
