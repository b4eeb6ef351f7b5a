#pragma once
// The D-Bus names of the single-instance service. Both ends of a hand-over are instances of
// this program, so these are the protocol.
#include "support/error.h"

#include <string>
#include <string_view>

namespace single_instance {

inline constexpr const char* kInterface = "org.SingleInstance.DBus";
inline constexpr const char* kMethod = "ExecuteCallback";
// The error an ending instance answers a hand-over with: the launch goes to the next one.
inline constexpr const char* kEndingError = "org.SingleInstance.DBus.Error.Ending";

struct ServiceNames {
  std::string bus_name;     // "<identifier>.SingleInstance"
  std::string object_path;  // the bus name with '.' -> '/', '-' -> '_', and a leading '/'
};

ServiceNames service_names(std::string_view identifier);

// The names, or an error when D-Bus would refuse either of them.
support::Result<ServiceNames> checked_service_names(std::string_view identifier);

}  // namespace single_instance
