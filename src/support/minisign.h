#pragma once
// Minisign public keys and signatures: reading their text forms and checking a message
// against them (Ed25519; the prehashed form signs the message's BLAKE2b-512 digest).
#include "support/error.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace support::minisign {

inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kOtherKey = "The signature was created with a different key than the one provided";
inline constexpr std::string_view kVerificationFailed = "The signature verification failed";

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  // Legacy signatures sign the message itself, prehashed ones its BLAKE2b-512 digest.
  enum class Algorithm { legacy, prehashed };
  Algorithm algorithm = Algorithm::prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  // Signs `signature` followed by `trusted_comment`, so the comment cannot be swapped.
  std::array<std::uint8_t, 64> global_signature{};
};

// The text of a public key file: an untrusted comment line, then the Base64 key record.
Result<PublicKey> read_public_key(std::string_view text);
// The text of a signature file: untrusted comment, signature record, "trusted comment: "
// line, global signature. Anything after the fourth line is ignored.
Result<Signature> read_signature(std::string_view text);

// Checks a message that arrives in pieces. A prehashed signature only keeps the running
// digest; a legacy one needs the whole message and keeps a copy of it.
class Verifier {
 public:
  Verifier(PublicKey key, Signature signature);
  Verifier(Verifier&&) noexcept;
  Verifier& operator=(Verifier&&) noexcept;
  ~Verifier();

  void update(std::string_view bytes);
  // Decides once every byte has been seen; the verifier is spent afterwards.
  Result<void> finish();

 private:
  struct State;
  PublicKey key_;
  Signature signature_;
  std::unique_ptr<State> state_;
};

Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view message);

}  // namespace support::minisign
