/*
 * Converts host addresses between text and numbers. The IPv4 side first decides whether a domain
 * counts as an address, then combines one to four parts into a 32-bit value. The IPv6 side fills
 * eight 16-bit pieces from the left and moves those after "::" to the right end once the total is
 * known. The append functions write the shortened canonical text back.
 */
#include "support/url/ip_address.h"

#include <charconv>

#include "support/hex.h"

namespace support::url::detail {
namespace {

// Every value at or above 2^32 is out of range for any IPv4 part, so longer numbers are
// clamped here instead of overflowing.
constexpr std::uint64_t kIpv4NumberCap = std::uint64_t{1} << 33;

// Gives -1 both for characters that are no digit at all and for digits too large for the radix,
// such as '8' in octal.
int digit_value(char c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  return value < radix ? value : -1;
}

// One dot-separated part: decimal, "0x" hexadecimal or "0" octal; "0x" alone is zero.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = digit_value(c, radix);
    if (digit < 0) return std::nullopt;
    value = value * radix + digit;
    // Clamping at every digit keeps the next multiplication within 64 bits however long the part
    // is, and the clamped value still fails the range checks in parse_ipv4.
    if (value > kIpv4NumberCap) value = kIpv4NumberCap;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  // All-digit labels are tested separately because "09" is not valid octal. It still counts as a
  // number here, so the domain is later rejected as a bad IPv4 address instead of passing as a
  // name.
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_digit(c);
  return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  if (input.size() > 1 && input.back() == '.') input.remove_suffix(1);
  std::uint64_t numbers[4];
  int count = 0;
  for (;;) {
    const std::size_t dot = input.find('.');
    // Reaching this with four numbers stored means a fifth part follows, and the array has no room
    // for it.
    if (count == 4) return std::nullopt;
    const auto number = parse_ipv4_number(input.substr(0, dot));
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  std::uint64_t address = numbers[count - 1];
  // The last part fills all the bytes the earlier parts leave over. "1.2.3" has three parts, so
  // the last must be below 2^16, and the result is 1.2.0.3.
  if (address >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  for (int i = 0; i < count - 1; ++i) {
    if (numbers[i] > 255) return std::nullopt;
    address += numbers[i] << (8 * (3 - i));
  }
  return static_cast<std::uint32_t>(address);
}

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) { return i < n ? input[i] : '\0'; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The "::" itself takes up one zero piece, and `compress` holds the index of the first piece
    // after it.
    compress = ++piece;
  }
  while (p < n) {
    if (piece == 8) return std::nullopt;
    if (input[p] == ':') {
      if (compress >= 0) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && p < n && hex_value(input[p]) >= 0) {
      value = value * 16 + hex_value(input[p]);
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits just read as hexadecimal belong to a decimal IPv4 part, so the position goes
      // back to read them again.
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (p < n) {
        if (numbers_seen > 0) {
          if (input[p] != '.' || numbers_seen >= 4) return std::nullopt;
          ++p;
        }
        if (!is_digit(at(p))) return std::nullopt;
        int ipv4_piece = -1;
        while (p < n && is_digit(input[p])) {
          const int number = input[p] - '0';
          if (ipv4_piece == 0) return std::nullopt;  // no leading zeros
          ipv4_piece = ipv4_piece < 0 ? number : ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal parts share one piece: 192 and 168 give 192 * 256 + 168 = 0xc0a8. The piece
        // index moves on after the second and fourth part.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the very end has no piece after it; a closing "::" passes because its
      // second colon is still unread here.
      if (p == n) return std::nullopt;
    } else if (p < n) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress >= 0) {
    // Moves the pieces after "::" to the end, last one first, leaving zeros in the gap. "1::2" has
    // stored 2 at index 2 with `compress` 2 and `piece` 3, so one swap puts it at index 7.
    int swaps = piece - compress;
    for (int i = 7; i != 0 && swaps > 0; --i, --swaps) {
      std::swap(address[i], address[compress + swaps - 1]);
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

void append_ipv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    char digits[3];
    out.append(digits, std::to_chars(digits, digits + 3, (address >> shift) & 0xFF).ptr);
    if (shift != 0) out += '.';
  }
}

void append_ipv6(std::string& out, const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is written as "::".
  int best_start = -1;
  // Starting at 1 means a lone zero piece is not shortened, and the strict comparison below keeps
  // the first of two equally long runs.
  int best_length = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  // Eight pieces of four hex digits and seven colons need at most 39 characters.
  char buffer[40];
  char* end = buffer;
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      *end++ = ':';
      // A preceding piece has already written its colon, so the second one is added only when the
      // run opens the address.
      if (i == 0) *end++ = ':';
      i += best_length - 1;
      continue;
    }
    end = std::to_chars(end, buffer + sizeof buffer, address[i], 16).ptr;
    if (i != 7) *end++ = ':';
  }
  out.append(buffer, end);
}

}  // namespace support::url::detail
