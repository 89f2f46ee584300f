#pragma once

// A byte source: the one way every reader above takes bytes, whether they
// come from a file read at offsets, a pipe, memory, or another source
// through a layer that undoes something (a tape's records, a transfer's
// damage, an archive's compression).
//
//   Bytes got = source.at(offset, count);   // fewer only at the end or on a fault
//   source.release(offset);                 // nothing before offset is asked again
//
// A layer is a Pull over a source below, read through a Stream.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace bckinfo::bytes {

using Bytes = std::span<const std::uint8_t>;

// The two checksums of a block as computed (not as stored), and the
// function that computes them (the CRC only where crcs); closes: the
// block ends a group of blocks whose XOR a reader ahead keeps (see
// Source::groupSumAt).
struct BlockSums {
  std::uint32_t crc;
  std::uint16_t checksum;
  bool closes = false;
};
using BlockSum = BlockSums (*)(Bytes block, bool crcs);

class Source {
 public:
  virtual ~Source() = default;

  // Up to count bytes at offset, fewer only when the source ends first or
  // a read fails (error()); valid until the next call on this source.
  // ahead: up to so many bytes may be read in one go, for the reads that
  // follow. A source that cannot be read at offsets serves nothing before
  // what was released.
  virtual Bytes at(std::uint64_t offset, std::size_t count, std::size_t ahead = 0) = 0;
  // The count bytes at offset when they are held already, with no read:
  // for a look that must cost nothing.
  virtual std::optional<Bytes> held(std::uint64_t offset, std::size_t count) const = 0;
  // A few bytes far from the last read, without disturbing what is held
  // (a probe); by default an ordinary read.
  virtual Bytes glance(std::uint64_t offset, std::size_t count) { return at(offset, count); }
  // The bytes before offset will not be asked for again: a stream lets
  // them go.
  virtual void release(std::uint64_t before) { (void)before; }
  // A walk of blocks of blockSize bytes will follow, taking each whole in
  // turn (whole) or only the start of each: a file reads ahead for it, a
  // whole one in chunks on threads of their own that compute each block's
  // sums (sum, with crcs) as they go, and with groups the XOR of the
  // blocks between those that close a group; the starts only, on threads
  // that sum (without crcs) each block from its first bytes, at least
  // 512 of them. A hint that may do nothing.
  virtual void expectBlocks(std::size_t blockSize, bool whole, BlockSum sum, bool crcs, bool groups = false) {
    (void)blockSize, (void)whole, (void)sum, (void)crcs, (void)groups;
  }
  // The sums of the block at offset, when a thread reading ahead has them
  // (of the block's start alone, without its CRC, in a walk of starts).
  virtual std::optional<BlockSums> sumsAt(std::uint64_t offset) const {
    (void)offset;
    return std::nullopt;
  }
  // Where the block at offset closes a group (its sums say so): the XOR
  // of every block after the one before it that closed a group (or from
  // offset 0) up to it, as a thread reading ahead computed it; valid while
  // sumsAt(offset) is.
  virtual std::optional<Bytes> groupSumAt(std::uint64_t offset) const {
    (void)offset;
    return std::nullopt;
  }

  // A source of records, each one block (a tape's data file): record()
  // gives them whole, in turn, and at() serves only the one last given.
  virtual bool framed() const { return false; }
  // The next record, whole, which begins at offset (where the one before
  // it ended); valid until the next call. Nothing after the last, and
  // from a source that is not framed.
  virtual std::optional<Bytes> record(std::uint64_t offset) {
    (void)offset;
    return std::nullopt;
  }

  // The bytes held from offset 0 on, while none of them has been let go;
  // valid until the next call.
  virtual Bytes fromStart() const { return {}; }
  // The size when it is known without reading through: a file's, or what
  // a layer declares (an archive member's header).
  virtual std::optional<std::uint64_t> size() const = 0;
  // Whether bytes can be read at any offset, again and out of turn.
  virtual bool seekable() const = 0;
  // The error number of the read that failed, 0 when none did.
  virtual int error() const = 0;
  // Bytes taken from below so far.
  virtual std::uint64_t taken() const = 0;

 protected:
  Source() = default;
  Source(const Source&) = default;
  Source& operator=(const Source&) = default;
};

// Bytes in memory, which must outlive their reading. Not seekable: a
// reader then takes them as from a pipe (for tests of that way).
class Memory final : public Source {
 public:
  explicit Memory(Bytes bytes = {}, bool seekable = true) : bytes_(bytes), seekable_(seekable) {}

  Bytes at(std::uint64_t offset, std::size_t count, std::size_t = 0) override {
    if (offset >= bytes_.size()) return {};
    const std::size_t from = static_cast<std::size_t>(offset);
    return bytes_.subspan(from, count < bytes_.size() - from ? count : bytes_.size() - from);
  }
  std::optional<Bytes> held(std::uint64_t offset, std::size_t count) const override {
    if (offset > bytes_.size() || count > bytes_.size() - offset) return std::nullopt;
    return bytes_.subspan(static_cast<std::size_t>(offset), count);
  }
  std::optional<std::uint64_t> size() const override { return bytes_.size(); }
  bool seekable() const override { return seekable_; }
  int error() const override { return 0; }
  std::uint64_t taken() const override { return 0; }
  Bytes fromStart() const override { return bytes_; }
  Bytes all() const { return bytes_; }

 private:
  Bytes bytes_;
  bool seekable_;
};

// One block in memory as a framed source of one record, which must
// outlive its reading.
class OneRecord final : public Source {
 public:
  explicit OneRecord(Bytes record) : record_(record) {}

  Bytes at(std::uint64_t offset, std::size_t count, std::size_t = 0) override { return record_.at(offset, count); }
  std::optional<Bytes> held(std::uint64_t offset, std::size_t count) const override {
    return record_.held(offset, count);
  }
  bool framed() const override { return true; }
  std::optional<Bytes> record(std::uint64_t) override {
    if (given_) return std::nullopt;
    given_ = true;
    return record_.all();
  }
  std::optional<std::uint64_t> size() const override { return record_.size(); }
  bool seekable() const override { return false; }
  int error() const override { return 0; }
  std::uint64_t taken() const override { return 0; }

 private:
  Memory record_;
  bool given_ = false;
};

// Bytes pulled in order from something that cannot be read at offsets: a
// pipe, or a layer over another source.
class Pull {
 public:
  // Up to count next bytes at to; how many, 0 at the end, or -1 with
  // error set.
  virtual std::ptrdiff_t pull(std::uint8_t* to, std::size_t count, int& error) = 0;
  // How many bytes there are, as a layer declares it without reading them.
  virtual std::optional<std::uint64_t> declaredSize() const { return std::nullopt; }

 protected:
  ~Pull() = default;
};

// A descriptor read in turn (a pipe, a terminal, a device).
class DescriptorPull final : public Pull {
 public:
  explicit DescriptorPull(int fd = -1) : fd_(fd) {}
  std::ptrdiff_t pull(std::uint8_t* to, std::size_t count, int& error) override;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace bckinfo::bytes
