# Precompiled headers. Over half of a source's compile time went to reading the same
# headers again (the standard library, spdlog and fmt, the JSON library, GTK and WebKit,
# googletest); a target with several sources now reads them once. Targets with one to three
# sources gain nothing from it and are left out.
#
# Lint (clang-tidy) turns them off: it reads each source as written, so a missing include
# still shows there.
set(VANTLE_PCH_COMMON
  <algorithm> <chrono> <expected> <filesystem> <functional> <map> <memory> <mutex> <optional>
  <string> <string_view> <system_error> <utility> <vector>
  <fmt/format.h> <nlohmann/json.hpp> <spdlog/logger.h> <glib-object.h>)

# vantle_precompile(TARGET... [GTK] [GTEST]): GTK adds the GTK and WebKit headers, for
# targets that build on the shell; GTEST adds googletest's.
function(vantle_precompile)
  cmake_parse_arguments(PARSE_ARGV 0 arg "GTK;GTEST" "" "")
  set(headers ${VANTLE_PCH_COMMON})
  if(arg_GTK)
    list(APPEND headers <gtk/gtk.h> <webkit2/webkit2.h>)
  endif()
  if(arg_GTEST)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  foreach(target IN LISTS arg_UNPARSED_ARGUMENTS)
    target_precompile_headers(${target} PRIVATE ${headers})
  endforeach()
endfunction()

vantle_precompile(vantle_support vantle_url wick_bridge_protocol vantle_browsing_rules vantle_updater_core
                  vantle_updater_install)
vantle_precompile(wick wick_bridge vantle_browsing vantle_opener vantle_updater vantle_deep_link vantle_window_state GTK)
if(VANTLE_TESTS)
  vantle_precompile(support_test browsing_rules_test bridge_test updater_test updater_install_test window_state_test
                    GTEST)
  vantle_precompile(shell_test GTK GTEST)
endif()
