/*
 * Walks a SquashFS image from its superblock to the bytes of one file. read_top_level_file drives
 * the steps: superblock_of accepts the header, top_directory turns the root inode into the place
 * and size of its listing, find_file picks an entry there, and file_contents joins that file's
 * blocks and tail. Reader serves these steps by turning positions in the image into decompressed
 * bytes: inodes and listings go through metadata(), file data through block(). A failure at one
 * step ends the walk and is returned as the result.
 */
#include "updater/install/squashfs.h"

#include "support/little_endian.h"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <optional>

namespace updater {
namespace {

using support::read_le;

constexpr std::size_t kMetadataBlock = 8192;
// Stands in an inode's fragment field when the file's end is not in a shared fragment;
// file_contents then counts a partial last block as a block of its own.
constexpr std::uint32_t kNoFragment = 0xFFFFFFFF;
// The largest block size SquashFS allows: a block never decompresses to more.
constexpr std::uint32_t kLargestBlock = 1U << 20;
// A directory listing of an AppImage's top level is a few hundred bytes.
constexpr std::size_t kMostListing = 1 << 20;

// An id outside this list fails in decompress, not when the superblock is read, so blocks stored
// uncompressed are still readable.
enum Compressor : std::uint16_t { gzip = 1, xz = 4, zstd = 6 };
// The basic and extended forms of an inode hold the same facts at different offsets and widths,
// which is why top_directory and file_inode branch on the type.
enum InodeType : std::uint16_t { basic_directory = 1, basic_file = 2, extended_directory = 8, extended_file = 9 };

support::Result<std::string> damaged() { return support::fail("the AppImage's file system is damaged"); }

// The fields of the superblock this reader uses; offsets are from the image's start.
struct Superblock {
  std::uint32_t block_size = 0;
  std::uint16_t compressor = 0;
  std::uint64_t root_inode = 0;
  std::uint64_t inode_table = 0;
  std::uint64_t directory_table = 0;
  std::uint64_t fragment_table = 0;
};

std::optional<Superblock> superblock_of(std::string_view image) {
  if (!image.starts_with("hsqs")) return std::nullopt;
  const auto major = read_le<std::uint16_t>(image, 28), minor = read_le<std::uint16_t>(image, 30);
  // An image too short to hold these fields gives empty optionals, which compare unequal to both
  // numbers, so it is rejected here too.
  if (major != 4 || minor != 0) return std::nullopt;
  Superblock s;
  s.block_size = read_le<std::uint32_t>(image, 12).value_or(0);
  s.compressor = read_le<std::uint16_t>(image, 20).value_or(0);
  s.root_inode = read_le<std::uint64_t>(image, 32).value_or(0);
  s.inode_table = read_le<std::uint64_t>(image, 64).value_or(0);
  s.directory_table = read_le<std::uint64_t>(image, 72).value_or(0);
  s.fragment_table = read_le<std::uint64_t>(image, 80).value_or(0);
  // file_contents divides by the block size and decompress allocates a buffer of that size, so
  // zero and oversized values must be stopped before a Reader exists.
  if (s.block_size == 0 || s.block_size > kLargestBlock) return std::nullopt;
  return s;
}

// Holds a view of the image, not a copy, so the image must outlive the reader.
class Reader {
 public:
  Reader(std::string_view image, const Superblock& super) : image_(image), super_(super) {}

  // `size` bytes of a block at `at` that decompresses to at most `most`.
  support::Result<std::string> block(std::uint64_t at, std::uint32_t size, bool compressed, std::size_t most) const {
    // The position is compared first so that the subtraction cannot wrap; adding `at` and `size`
    // instead could overflow for a huge `at`.
    if (at > image_.size() || image_.size() - at < size) return damaged();
    const auto stored = image_.substr(at, size);
    if (!compressed) return std::string(stored);
    return decompress(stored, most);
  }

  // `length` bytes of the metadata that starts `skip` bytes into the metadata blocks at `at`.
  support::Result<std::string> metadata(std::uint64_t at, std::size_t skip, std::size_t length) const {
    // Metadata is a chain of blocks, each with a two-byte header, and a record may run across a
    // block boundary. Blocks are therefore joined from the first one until `skip + length` bytes
    // are there, and the wanted part is cut out at the end.
    std::string out;
    while (out.size() < skip + length) {
      const auto header = read_le<std::uint16_t>(image_, at);
      if (!header) return damaged();
      // The low 15 bits are the stored size and the top bit marks an uncompressed block: 0x8010
      // means 16 bytes stored as they are, 0x0010 means 16 compressed bytes.
      const std::uint32_t size = *header & 0x7FFFU;
      auto piece = block(at + 2, size, (*header & 0x8000U) == 0, kMetadataBlock);
      if (!piece) return piece;
      // A block that yields nothing would add no bytes towards the requested length, so a run of
      // them could keep the loop going without progress.
      if (piece->empty()) return damaged();
      out += *piece;
      at += 2 + size;
    }
    return out.substr(skip, length);
  }

  // The metadata an inode reference points to: a block relative to `table`, an offset in it.
  support::Result<std::string> at_reference(std::uint64_t table, std::uint64_t reference, std::size_t length) const {
    // The upper bits locate the block's header relative to the table and the low 16 bits count
    // into its decompressed bytes. Reference 0x20020060 means the block at table + 0x2002, 96
    // bytes in.
    return metadata(table + (reference >> 16), reference & 0xFFFFU, length);
  }

  support::Result<std::string> inode(std::uint64_t reference, std::size_t length) const {
    return at_reference(super_.inode_table, reference, length);
  }

  // The block a fragment entry points to, decompressed.
  support::Result<std::string> fragment(std::uint32_t index) const {
    // The lookup has two levels: a list of 8-byte pointers, each leading to metadata with 512
    // entries of 16 bytes. Index 700 uses pointer 1 (700 / 512) and the entry 188 * 16 = 3008
    // bytes in.
    const auto pointer = read_le<std::uint64_t>(image_, super_.fragment_table + 8ULL * (index / 512));
    if (!pointer) return damaged();
    const auto entry = metadata(*pointer, (index % 512) * 16ULL, 16);
    if (!entry) return entry;
    const auto start = read_le<std::uint64_t>(*entry, 0);
    const auto size = read_le<std::uint32_t>(*entry, 8);
    if (!start || !size) return damaged();
    // Bit 24 set means stored uncompressed, as in the block sizes that file_contents reads; the
    // low 24 bits are the stored size.
    return block(*start, *size & 0xFFFFFFU, (*size & (1U << 24)) == 0, super_.block_size);
  }

  std::uint32_t block_size() const { return super_.block_size; }
  std::uint64_t directory_table() const { return super_.directory_table; }

 private:
  support::Result<std::string> decompress(std::string_view in, std::size_t most) const {
    // The buffer has its full size from the start and each decoder is told that size, so data that
    // would expand beyond `most` fails instead of growing the string.
    std::string out(most, '\0');
    std::size_t produced = 0;
    bool ok = false;
    switch (super_.compressor) {
      case Compressor::gzip: {
        uLongf length = out.size();
        ok = uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(in.data()),
                        in.size()) == Z_OK;
        produced = length;
        break;
      }
      case Compressor::xz: {
        // Caps what the xz decoder may allocate at 64 MiB, since the stream itself states how
        // large a dictionary it needs.
        std::uint64_t memory_limit = 64ULL << 20;
        std::size_t in_at = 0;
        ok = lzma_stream_buffer_decode(&memory_limit, 0, nullptr, reinterpret_cast<const std::uint8_t*>(in.data()),
                                       &in_at, in.size(), reinterpret_cast<std::uint8_t*>(out.data()), &produced,
                                       out.size()) == LZMA_OK;
        break;
      }
      case Compressor::zstd: {
        produced = ZSTD_decompress(out.data(), out.size(), in.data(), in.size());
        // On failure zstd returns an error code in place of a length, so `produced` may be used
        // for the resize below only after this test.
        ok = ZSTD_isError(produced) == 0;
        break;
      }
      default:
        return support::fail("the AppImage's file system uses a compression this program does not read");
    }
    if (!ok) return damaged();
    out.resize(produced);
    return out;
  }

  std::string_view image_;
  Superblock super_;
};

struct Listing {
  std::uint32_t start_block = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;  // the listing's bytes
};

support::Result<Listing> top_directory(const Reader& reader, std::uint64_t root) {
  constexpr std::size_t kCommon = 16;
  // 40 bytes cover the longer, extended directory inode. For a basic one the last bytes belong to
  // whatever follows it and are not used.
  const auto head = reader.inode(root, kCommon + 24);
  if (!head) return support::error_of(head);
  const auto type = read_le<std::uint16_t>(*head, 0);
  Listing listing;
  std::uint32_t stored_size = 0;  // SquashFS counts three bytes more than the listing holds
  if (type == InodeType::basic_directory) {
    listing.start_block = read_le<std::uint32_t>(*head, kCommon).value_or(0);
    stored_size = read_le<std::uint16_t>(*head, kCommon + 8).value_or(0);
    listing.offset = read_le<std::uint16_t>(*head, kCommon + 10).value_or(0);
  } else if (type == InodeType::extended_directory) {
    stored_size = read_le<std::uint32_t>(*head, kCommon + 4).value_or(0);
    listing.start_block = read_le<std::uint32_t>(*head, kCommon + 8).value_or(0);
    listing.offset = read_le<std::uint16_t>(*head, kCommon + 18).value_or(0);
  } else {
    return support::fail("the AppImage's file system has no top directory");
  }
  // Testing for less than 3 first keeps the unsigned subtraction from wrapping. A stored size of
  // exactly 3 is a valid empty directory and gives a listing of 0 bytes.
  if (stored_size < 3 || stored_size - 3 > kMostListing) return support::fail("the AppImage's file system is damaged");
  listing.size = stored_size - 3;
  return listing;
}

// The inode reference of the first regular file in the listing whose name ends with `suffix`.
support::Result<std::optional<std::uint64_t>> find_file(std::string_view listing, std::string_view suffix) {
  // The listing is a series of groups, each a 12-byte header followed by its entries. The header's
  // start block is shared by the group, while each entry has its own offset in that block.
  std::size_t at = 0;
  while (at < listing.size()) {
    const auto count = read_le<std::uint32_t>(listing, at), start = read_le<std::uint32_t>(listing, at + 4);
    // The count is stored as one less than the number of entries, so 255 stands for 256, the most
    // a group may have, and the loop below runs while `i <= count`.
    if (!count || !start || *count >= 256) return support::fail("the AppImage's file system is damaged");
    at += 12;
    for (std::uint32_t i = 0; i <= *count; ++i) {
      const auto offset = read_le<std::uint16_t>(listing, at), type = read_le<std::uint16_t>(listing, at + 4),
                 name_size = read_le<std::uint16_t>(listing, at + 6);
      // The name's length is also stored less one: for "a.desktop" the field holds 8, the name
      // takes 9 bytes and the entry 17. Having read the field at `at + 6` proves that 8 bytes
      // remain, so the subtraction cannot wrap.
      if (!offset || !type || !name_size || listing.size() - at - 8 < *name_size + 1U)
        return support::fail("the AppImage's file system is damaged");
      const auto name = listing.substr(at + 8, *name_size + 1U);
      at += 8 + name.size();
      // Directory entries carry the basic type even when the inode is an extended one, so this
      // test finds both; file_inode reads the real type from the inode.
      if (*type == InodeType::basic_file && name.ends_with(suffix))
        return std::optional<std::uint64_t>((std::uint64_t{*start} << 16) | *offset);
    }
  }
  // No match is a success with an empty optional, which lets the caller tell a missing file from a
  // damaged listing.
  return std::optional<std::uint64_t>();
}

struct FileInode {
  std::uint64_t blocks_start = 0;
  std::uint64_t size = 0;
  std::uint32_t fragment = kNoFragment;
  std::uint32_t fragment_offset = 0;
  // Where the list of block sizes begins, counted from the inode's start: 32 for a basic file, 56
  // for an extended one.
  std::size_t header = 0;  // bytes before the block sizes
};

std::optional<FileInode> file_inode(std::string_view head) {
  constexpr std::size_t kCommon = 16;
  const auto type = read_le<std::uint16_t>(head, 0);
  FileInode file;
  if (type == InodeType::basic_file) {
    file.blocks_start = read_le<std::uint32_t>(head, kCommon).value_or(0);
    file.fragment = read_le<std::uint32_t>(head, kCommon + 4).value_or(kNoFragment);
    file.fragment_offset = read_le<std::uint32_t>(head, kCommon + 8).value_or(0);
    file.size = read_le<std::uint32_t>(head, kCommon + 12).value_or(0);
    file.header = kCommon + 16;
  } else if (type == InodeType::extended_file) {
    file.blocks_start = read_le<std::uint64_t>(head, kCommon).value_or(0);
    file.size = read_le<std::uint64_t>(head, kCommon + 8).value_or(0);
    file.fragment = read_le<std::uint32_t>(head, kCommon + 28).value_or(kNoFragment);
    file.fragment_offset = read_le<std::uint32_t>(head, kCommon + 32).value_or(0);
    file.header = kCommon + 40;
  } else {
    return std::nullopt;
  }
  return file;
}

support::Result<std::string> file_contents(const Reader& reader, std::uint64_t reference, std::size_t most) {
  // 56 bytes are the longer of the two file headers; the block sizes behind them can be read only
  // once the file's size is known.
  const auto head = reader.inode(reference, 56);
  if (!head) return head;
  const auto file = file_inode(*head);
  if (!file) return damaged();
  // Must come before the block sizes are read, because their number, and so the memory for them,
  // follows from the size the image claims.
  if (file->size > most) return support::fail("the AppImage's description is too large");
  const std::uint64_t block_size = reader.block_size();
  // With a fragment the remainder lives there, so the division rounds down; without one it rounds
  // up. For 300000 bytes in blocks of 131072 that is 2 blocks and a tail of 37856 bytes, or 3
  // blocks.
  const auto whole_blocks =
      file->fragment == kNoFragment ? (file->size + block_size - 1) / block_size : file->size / block_size;
  const auto sizes = reader.inode(reference, file->header + 4 * whole_blocks);
  if (!sizes) return sizes;
  std::string out;
  std::uint64_t at = file->blocks_start;
  for (std::uint64_t i = 0; i < whole_blocks; ++i) {
    const auto size = read_le<std::uint32_t>(*sizes, file->header + 4 * i).value_or(0);
    const std::uint32_t stored = size & 0xFFFFFFU;
    // A stored size of zero marks a hole: it reads as zeros and takes no space in the image, so
    // `at` stays where it is.
    if (stored == 0) {
      out.append(block_size, '\0');  // a sparse block
      continue;
    }
    auto block = reader.block(at, stored, (size & (1U << 24)) == 0, block_size);
    if (!block) return block;
    out += *block;
    at += stored;
  }
  if (file->fragment != kNoFragment) {
    const auto fragment = reader.fragment(file->fragment);
    if (!fragment) return fragment;
    const auto tail = file->size - out.size();
    if (file->fragment_offset > fragment->size() || fragment->size() - file->fragment_offset < tail) return damaged();
    out.append(*fragment, file->fragment_offset, tail);
  }
  // Blocks may decompress to less than a full block, so the total is checked here. The resize then
  // cuts the surplus, such as the zeros of a sparse last block.
  if (out.size() < file->size) return damaged();
  out.resize(file->size);
  return out;
}

}  // namespace

support::Result<std::string> read_top_level_file(std::string_view image, std::string_view suffix, std::size_t most) {
  const auto super = superblock_of(image);
  if (!super) return support::fail("the AppImage holds no file system this program reads");
  const Reader reader(image, *super);
  const auto top = top_directory(reader, super->root_inode);
  if (!top) return support::error_of(top);
  // The start block is relative to the directory table, and the listing may begin in the middle of
  // that block, hence the separate offset.
  const auto listing = reader.metadata(reader.directory_table() + top->start_block, top->offset, top->size);
  if (!listing) return listing;
  const auto found = find_file(*listing, suffix);
  if (!found) return support::error_of(found);
  if (!*found) return support::fail(std::string("the AppImage has no ") + std::string(suffix) + " file");
  return file_contents(reader, **found, most);
}

}  // namespace updater
