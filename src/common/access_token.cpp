/*
 * Makes tokens of 64 hexadecimal digits from 32 bytes of the kernel's random source, and compares
 * two tokens.
 */
#include "common/access_token.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace quillet {

std::string make_access_token() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // May deliver fewer bytes than asked, so the loop continues from `filled`.
    ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system's random source failed");
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += HEX[b >> 4];
    token += HEX[b & 0x0f];
  }
  return token;
}

bool same_token(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Gathers differences without stopping at the first, so timing does not tell where it lies.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace quillet
