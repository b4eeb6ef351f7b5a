// Signatures made by the real minisign program, checked the way a downloaded package is.
#include "updater/install/package_signature.h"

#include "sandbox.h"
#include "support/base64.h"
#include "support/minisign.h"
#include "support/process.h"

#include <gtest/gtest.h>

namespace {

using support::base64::encode;
using updater_test::read_file;
using updater_test::Sandbox;
using updater_test::write_file;

// The keys and signatures are made once for the whole suite and shared through sandbox_, so tests
// read these files and alter copies in memory, never the files themselves.
class PackageSignature : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sandbox_ = new Sandbox;
    const auto& dir = sandbox_->root();
    // -W makes a key without a password, so minisign does not stop to ask for one here or when
    // signing.
    for (const std::string key : {"key", "other"})
      run_ok({"-G", "-W", "-p", (dir / (key + ".pub")).string(), "-s", (dir / (key + ".sec")).string()});
    write_file(dir / "package", kPackage);
    // One package signed in both forms minisign knows: by default it signs a hash of the file,
    // with -l the file itself. The trusted comment set by -t is what a later test alters.
    for (const auto& [sig, extra] : {std::pair<std::string, std::string>{"prehashed", ""}, {"legacy", "-l"}}) {
      std::vector<std::string> args{"-S",
                                    "-s",
                                    (dir / "key.sec").string(),
                                    "-m",
                                    (dir / "package").string(),
                                    "-x",
                                    (dir / sig).string(),
                                    "-t",
                                    "release 0.2.0"};
      if (!extra.empty()) args.push_back(extra);
      run_ok(args);
    }
    // A sound signature of the same package by a key the tests do not accept.
    run_ok({"-S", "-s", (dir / "other.sec").string(), "-m", (dir / "package").string(), "-x",
            (dir / "other-key").string()});
  }
  static void TearDownTestSuite() { delete sandbox_; }

  // Returns void because the ASSERT macros leave the function with a plain return.
  static void run_ok(const std::vector<std::string>& args) {
    auto ran = support::process::run("minisign", args, support::process::Output::capture);
    ASSERT_TRUE(ran) << ran.error().message;
    ASSERT_EQ(ran->exit_status, 0);
  }

  static std::string file(const std::string& name) { return read_file(sandbox_->root() / name); }
  // The whole .pub file is encoded, comment line included, so the key record, already Base64
  // inside the file, is wrapped twice. Signatures are passed the same way.
  static std::string public_key() { return encode(file("key.pub")); }

  // The signature file with its `index`th line (from 0) replaced.
  static std::string with_line(const std::string& signature, std::size_t index, const std::string& line) {
    // Lines are collected up to each line break, so text after the last break would be dropped. An
    // index past the end makes at() throw instead of returning the signature unchanged.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = signature.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(signature.substr(start, end - start));
    lines.at(index) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }

  // The text must have at least index line breaks. Past the last one, find gives npos, and adding
  // 1 wraps start round to 0, the first line again.
  static std::string line(const std::string& signature, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = signature.find('\n', start) + 1;
    return signature.substr(start, signature.find('\n', start) - start);
  }

  static constexpr std::string_view kPackage = "!<arch>\ndebian-binary   a package of a few bytes";
  static inline Sandbox* sandbox_ = nullptr;
};

TEST_F(PackageSignature, AcceptsLegacyAndPrehashedSignaturesWholeOrInPieces) {
  for (const std::string kind : {"prehashed", "legacy"}) {
    const auto signature = encode(file(kind));
    auto whole = updater::verify_package(kPackage, signature, public_key());
    EXPECT_TRUE(whole) << kind << ": " << whole.error().message;

    auto verifier = updater::package_verifier(signature, public_key());
    ASSERT_TRUE(verifier) << verifier.error().message;
    // The 48 bytes go in as six pieces of 7 and one of 6, since substr stops at the end. The
    // result must not depend on where the pieces are cut.
    for (std::size_t i = 0; i < kPackage.size(); i += 7) verifier->update(kPackage.substr(i, 7));
    auto pieces = verifier->finish();
    EXPECT_TRUE(pieces) << kind << ": " << pieces.error().message;
  }
}

TEST_F(PackageSignature, RejectsEachFaultWithItsText) {
  // Replaces the byte at offset 10, the b of "debian", and keeps the length, so a check of the
  // size alone would not notice.
  const std::string changed_package = std::string(kPackage.substr(0, 10)) + "X" + std::string(kPackage.substr(11));
  // Overwrites the two algorithm bytes that open a signature or key record. The length and the
  // rest stay as they were, so the algorithm is the one thing left to object to.
  const auto record_with_algorithm = [](const std::string& record_line, const char* algorithm) {
    auto record = *support::base64::decode(record_line);
    record.replace(0, 2, algorithm);
    return encode(record);
  };

  struct Case {
    std::string name;
    std::string package;
    std::string signature;  // Base64 text, as the manifest carries it
    std::string key;
    std::string message;
  };
  std::vector<Case> cases;
  for (const std::string kind : {"prehashed", "legacy"}) {
    const auto sig = file(kind);
    cases.push_back({kind + " package changed by one byte", changed_package, encode(sig), public_key(),
                     "The signature verification failed"});
    // The altered line is still well formed and the package is untouched, so this fails only if
    // the trusted comment is covered by a signature too.
    cases.push_back({kind + " trusted comment altered", std::string(kPackage),
                     encode(with_line(sig, 2, "trusted comment: release 9.9.9")), public_key(),
                     "The signature verification failed"});
  }
  const auto sig = file("prehashed");
  const auto key = file("key.pub");
  cases.push_back({"other key", std::string(kPackage), encode(file("other-key")), public_key(),
                   "The signature was created with a different key than the one provided"});
  // "trusted comment: " is 17 characters long, so the line keeps its text and loses just the
  // prefix.
  cases.push_back({"third line without prefix", std::string(kPackage),
                   encode(with_line(sig, 2, line(sig, 2).substr(17))), public_key(),
                   "Invalid encoding in minisign data"});
  // The search starts before the final line break and so finds the one that ends the third line.
  // Cutting after it drops the fourth line whole.
  cases.push_back({"line missing", std::string(kPackage), encode(sig.substr(0, sig.rfind('\n', sig.size() - 2) + 1)),
                   public_key(), "Invalid encoding in minisign data"});
  // The outer Base64 is sound here and the fault lies in the record inside, so the message is the
  // general one. The next two cases break the outer text, and their messages name the byte and its
  // offset.
  cases.push_back({"record not Base64", std::string(kPackage), encode(with_line(sig, 1, line(sig, 1) + "!")),
                   public_key(), "Invalid encoding in minisign data"});
  cases.push_back(
      {"signature not Base64", std::string(kPackage), "dW50cnVzdGVk!", public_key(), "Invalid byte 33, offset 12."});
  cases.push_back({"public key not Base64", std::string(kPackage), encode(sig), "*" + public_key().substr(1),
                   "Invalid byte 42, offset 0."});
  // Valid Base64 whose decoded content is not text, so the message quotes the encoded form.
  cases.push_back({"signature not UTF-8", std::string(kPackage), "/w==", public_key(),
                   "The signature /w== could not be decoded, please check if it is a valid base64 string. The "
                   "signature must be the contents of the `.sig` file generated by the packaging tool, as a string."});
  cases.push_back({"signature algorithm", std::string(kPackage),
                   encode(with_line(sig, 1, record_with_algorithm(line(sig, 1), "Ex"))), public_key(),
                   "This signature algorithm is not supported by this implementation"});
  cases.push_back({"key algorithm", std::string(kPackage), encode(sig),
                   encode(with_line(key, 1, record_with_algorithm(line(key, 1), "Xd"))),
                   "This signature algorithm is not supported by this implementation"});

  for (const auto& c : cases) {
    // All three values are passed as a caller would hold them, so each case runs through the
    // decoding as well as the signature check.
    auto verified = updater::verify_package(c.package, c.signature, c.key);
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error().message, c.message) << c.name;
  }
}

TEST_F(PackageSignature, ReadsCarriageReturnLineEndsAndIgnoresTextAfterTheFourthLine) {
  std::string signature = file("prehashed");
  std::string crlf;
  // Each line break gains a carriage return, and the text added below becomes a fifth line.
  // Neither may disturb the trusted comment, whose signed text must come out without the carriage
  // return.
  for (char c : signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  auto verified = updater::verify_package(kPackage, encode(crlf + "anything\n"), public_key());
  EXPECT_TRUE(verified) << verified.error().message;
}

}  // namespace
