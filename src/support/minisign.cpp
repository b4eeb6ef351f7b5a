/*
 * Reads minisign public keys and signatures and checks Ed25519 signatures over a message that may
 * arrive in pieces. A Verifier is built from the two parsed records, fed through update and asked
 * once through finish, which uses up the collected state. Prehashed signatures are hashed as the
 * bytes come in, while legacy ones need the whole message kept in memory. verify runs the same
 * steps for a message already in one piece.
 */
#include "support/minisign.h"

#include "support/base64.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

namespace support::minisign {
namespace {

constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";
// Two algorithm letters, an 8-byte key id, then the key: 42 bytes, with the id at offset 2 and the
// key at 10. Signature records share this layout with 64 bytes at the end.
constexpr std::size_t kKeyRecordSize = 2 + 8 + 32;
constexpr std::size_t kSignatureRecordSize = 2 + 8 + 64;

std::unexpected<Error> fail_with(std::string_view text) { return fail(std::string(text)); }

// Up to `wanted` lines; each ends at a line feed, which a carriage return before it joins.
// A last line without a line feed still counts.
std::vector<std::string_view> first_lines(std::string_view text, std::size_t wanted) {
  // The lines are views into `text`, which must outlive them. "a\r\nb" gives "a" and "b".
  std::vector<std::string_view> lines;
  while (lines.size() < wanted && !text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// The Base64 line decoded, if it is well-formed and holds exactly `size` bytes.
std::optional<std::string> record(std::string_view line, std::size_t size) {
  auto bytes = base64::decode(line);
  if (!bytes || bytes->size() != size) return std::nullopt;
  return std::move(*bytes);
}

template <std::size_t N>
std::array<std::uint8_t, N> take(std::string_view bytes, std::size_t offset) {
  // Does no bounds check; callers first get the exact size from record().
  std::array<std::uint8_t, N> out;
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, reinterpret_cast<char*>(out.data()));
  return out;
}

void init_sodium() {
  // Idempotent and thread-safe; it only fails when the system has no random source, which
  // verification does not use.
  static const int ready = sodium_init();
  (void)ready;
}

const auto* as_bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

bool ed25519_verifies(const PublicKey& key, const std::array<std::uint8_t, 64>& signature, std::string_view message) {
  return crypto_sign_verify_detached(signature.data(), as_bytes(message), message.size(), key.key.data()) == 0;
}

}  // namespace

Result<PublicKey> read_public_key(std::string_view text) {
  const auto lines = first_lines(text, 2);
  // The first line is a comment and is not looked at; the key is on the second.
  if (lines.size() < 2) return fail_with(kInvalidEncoding);
  const auto bytes = record(lines[1], kKeyRecordSize);
  if (!bytes) return fail_with(kInvalidEncoding);
  if ((*bytes)[0] != 'E' || ((*bytes)[1] != 'd' && (*bytes)[1] != 'D')) return fail_with(kUnsupportedAlgorithm);
  return PublicKey{take<8>(*bytes, 2), take<32>(*bytes, 10)};
}

Result<Signature> read_signature(std::string_view text) {
  // The four lines are a comment that is ignored, the signature record, the trusted comment and
  // the global signature. Later lines are not read.
  const auto lines = first_lines(text, 4);
  if (lines.size() < 2) return fail_with(kInvalidEncoding);
  const auto signature_record = record(lines[1], kSignatureRecordSize);
  if (!signature_record || lines.size() < 4) return fail_with(kInvalidEncoding);
  const auto global = record(lines[3], 64);
  if (!global || !lines[2].starts_with(kTrustedCommentPrefix)) return fail_with(kInvalidEncoding);

  Signature signature;
  // Letter case decides: `Ed` signs the message itself, `ED` its hash.
  const auto algorithm = std::string_view(*signature_record).substr(0, 2);
  if (algorithm == "Ed")
    signature.algorithm = Signature::Algorithm::legacy;
  else if (algorithm == "ED")
    signature.algorithm = Signature::Algorithm::prehashed;
  else
    return fail_with(kUnsupportedAlgorithm);
  signature.key_id = take<8>(*signature_record, 2);
  signature.signature = take<64>(*signature_record, 10);
  // The prefix is cut off because the global signature covers only the text after it.
  signature.trusted_comment = lines[2].substr(kTrustedCommentPrefix.size());
  signature.global_signature = take<64>(*global, 0);
  return signature;
}

struct Verifier::State {
  std::variant<crypto_generichash_state, std::string> message;
};

Verifier::Verifier(PublicKey key, Signature signature)
    : key_(key), signature_(std::move(signature)), state_(std::make_unique<State>()) {
  init_sodium();
  if (signature_.algorithm == Signature::Algorithm::prehashed) {
    auto& digest = state_->message.emplace<crypto_generichash_state>();
    // No key and the longest output, 64 bytes; finish must ask for the same length.
    crypto_generichash_init(&digest, nullptr, 0, crypto_generichash_BYTES_MAX);
  } else {
    state_->message.emplace<std::string>();
  }
}

// Defined here because destroying the state needs the complete State type.
Verifier::Verifier(Verifier&&) noexcept = default;
Verifier& Verifier::operator=(Verifier&&) noexcept = default;
Verifier::~Verifier() = default;

// Pieces must come in message order; where they are split makes no difference.
void Verifier::update(std::string_view bytes) {
  if (auto* digest = std::get_if<crypto_generichash_state>(&state_->message))
    crypto_generichash_update(digest, as_bytes(bytes), bytes.size());
  else
    std::get<std::string>(state_->message).append(bytes);
}

Result<void> Verifier::finish() {
  // Compared first, so a signature by another key gets its own error rather than a failed
  // verification.
  if (signature_.key_id != key_.key_id) return fail_with(kOtherKey);

  // Becomes the bytes actually signed: the 64-byte hash or the whole legacy message.
  std::string message;
  if (auto* digest = std::get_if<crypto_generichash_state>(&state_->message)) {
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(digest, reinterpret_cast<unsigned char*>(message.data()), message.size());
  } else {
    message = std::move(std::get<std::string>(state_->message));
  }
  if (!ed25519_verifies(key_, signature_.signature, message)) return fail_with(kVerificationFailed);

  // The second signature covers the 64 raw bytes of the first followed by the comment, so a
  // changed comment fails even when the message verifies.
  std::string global_message(reinterpret_cast<const char*>(signature_.signature.data()), signature_.signature.size());
  global_message += signature_.trusted_comment;
  if (!ed25519_verifies(key_, signature_.global_signature, global_message)) return fail_with(kVerificationFailed);
  return {};
}

Result<void> verify(const PublicKey& key, const Signature& signature, std::string_view message) {
  Verifier verifier(key, signature);
  verifier.update(message);
  return verifier.finish();
}

}  // namespace support::minisign
