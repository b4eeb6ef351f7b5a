# Build-time settings. Each is compiled into the generated context; nothing reads them from
# the environment at run time. A build for acceptance tests points them at local servers.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The application's release version (strict SemVer). It lives in one generated source file
# (src/context), so a build for another version recompiles that file and relinks.
set(VANTLE_VERSION "${PROJECT_VERSION}" CACHE STRING
    "Release version of the application, strict SemVer (MAJOR.MINOR.PATCH[-PRE][+BUILD])")
set(VANTLE_WEB_ORIGIN "https://app.vantle.io" CACHE STRING
    "Origin of the hosted web application: https://host[:port], no path, no trailing slash")
set(VANTLE_IDENTIFIER "io.vantle.desktop" CACHE STRING
    "Reverse-domain application identifier; names the D-Bus service and the config directory")
file(READ "${CMAKE_CURRENT_LIST_DIR}/../packaging/updater.pub.b64" _default_pubkey)
string(STRIP "${_default_pubkey}" _default_pubkey)
set(VANTLE_UPDATER_PUBKEY "${_default_pubkey}" CACHE STRING
    "Base64 of the minisign public key file that signs updates")
# A build for tests trusts an update-signing key of its own instead, made once in its build
# tree (VANTLE_TEST_SIGNING_KEY_DIR), so that its tests sign update packages as they run.
option(VANTLE_TEST_SIGNING_KEY "Trust an update-signing key made for this build tree (test builds only)" OFF)
if(VANTLE_TEST_SIGNING_KEY)
  set(VANTLE_TEST_SIGNING_KEY_DIR "${CMAKE_BINARY_DIR}/update-signing")
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/test_signing_key.py" "${VANTLE_TEST_SIGNING_KEY_DIR}"
    OUTPUT_VARIABLE VANTLE_UPDATER_PUBKEY
    RESULT_VARIABLE _test_key_result
    ERROR_VARIABLE _test_key_error)
  if(NOT _test_key_result EQUAL 0)
    message(FATAL_ERROR "VANTLE_TEST_SIGNING_KEY: no key made (is minisign installed?): ${_test_key_error}")
  endif()
endif()
set(VANTLE_MAKER "Vantle Labs" CACHE STRING "Maker's name in the package information")
set(VANTLE_DESCRIPTION "Desktop app for the Vantle web application" CACHE STRING
    "One-line product description in the package information")
set(VANTLE_CONTACT "desktop@vantle.io" CACHE STRING
    "Maker's contact e-mail address: the packages' maintainer and the update contact")
# On: the app asks the update endpoint by itself, once a day, and offers what it finds to the
# user. Off: it asks only when a page calls the updater's commands.
option(VANTLE_UPDATER_ACTIVE "The app looks for updates by itself and offers them to the user" ON)
# The system-wide update policy is /etc/<identifier>/policy.json (src/updater/policy.h). Tests
# run side by side, each with a policy of its own, so a test build takes the file's place from
# VANTLE_TEST_POLICY_FILE in the environment; a build that ships compiles no such reading in.
option(VANTLE_TEST_POLICY_FILE_FROM_ENV "Take the update policy file from VANTLE_TEST_POLICY_FILE (test builds only)" OFF)
# Builds for automated tests have no camera, microphone or screen to share: their web views
# offer the engine's stand-in devices instead.
option(VANTLE_MOCK_CAPTURE_DEVICES "Offer the engine's stand-in capture devices (test builds only)" OFF)

execute_process(
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_LIST_DIR}/check_settings.py"
          "${VANTLE_VERSION}" "${VANTLE_WEB_ORIGIN}" "${VANTLE_IDENTIFIER}" "${VANTLE_UPDATER_PUBKEY}"
          "${VANTLE_MAKER}" "${VANTLE_DESCRIPTION}" "${VANTLE_CONTACT}"
  RESULT_VARIABLE _settings_result
  ERROR_VARIABLE _settings_error)
if(NOT _settings_result EQUAL 0)
  message(FATAL_ERROR "${_settings_error}")
endif()
