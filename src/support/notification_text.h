#pragma once
// Text from pages and servers as the desktop's notification service is sent it: cut to what a
// bubble shows (at a character, with an ellipsis), and for the body, whose markup a service
// may render (links, images of local files), with the markup escaped, so that it shows as the
// text it is.
#include <string>
#include <string_view>

namespace support {

std::string notification_summary(std::string_view summary);
std::string notification_body(std::string_view body);

}  // namespace support
