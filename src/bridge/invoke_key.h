#pragma once
#include <string>

namespace wick::bridge {

// A fresh invoke key: 16 bytes from the system random source as 20 characters of Z85.
// Made once per run; it is a secret between the core and its pages, so never log it.
std::string make_invoke_key();

}  // namespace wick::bridge
