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
// Beside it, at the same object: a launch started with an activation token offers it just
// before its "ExecuteCallback", so that the owner may bring its window forward. An instance
// that does not serve this interface answers with an error, which the launch ignores; the
// hand-over itself stays as every version speaks it.
inline constexpr const char* kActivationInterface = "org.SingleInstance.Activation";
inline constexpr const char* kActivationMethod = "OfferActivationToken";

struct ServiceNames {
  std::string bus_name;     // "<identifier>.SingleInstance"
  std::string object_path;  // the bus name with '.' -> '/', '-' -> '_', and a leading '/'
};

ServiceNames service_names(std::string_view identifier);

// The names, or an error when D-Bus would refuse either of them.
support::Result<ServiceNames> checked_service_names(std::string_view identifier);

}  // namespace single_instance
