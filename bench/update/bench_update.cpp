// One package download with signature verification, as the updater does it, for
// bench/update/run: bench_update URL SIGNATURE_FILE PUBLIC_KEY_FILE. Prints the package size.
#include "support/base64.h"
#include "updater/download.h"

#include <fstream>
#include <iostream>
#include <iterator>

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: bench_update URL SIGNATURE_FILE PUBLIC_KEY_FILE\n";
    return 2;
  }
  updater::PendingUpdate update;
  auto url = support::url::parse(argv[1]);
  if (!url) return 2;
  update.download_url = std::move(*url);
  update.signature = support::base64::encode(read_file(argv[2]));
  update.settings.pubkey = support::base64::encode(read_file(argv[3]));
  auto package = updater::download(update, {}, {});
  if (!package) {
    std::cerr << package.error().message << "\n";
    return 1;
  }
  std::cout << package->bytes().size() << "\n";
  return 0;
}
