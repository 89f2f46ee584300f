#include "tape/tape.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace bckinfo::tape {
namespace {

constexpr std::uint32_t kTapeMark = 0;
constexpr std::uint32_t kEndOfMedium = 0xFFFFFFFF;
constexpr std::uint32_t kEraseGap = 0xFFFFFFFE;
constexpr std::uint32_t kHalfGap = 0xFFFEFFFF;
constexpr std::uint32_t kReservedFrom = 0xFF000000;
constexpr std::uint32_t kBadRecord = 0x80000000;
constexpr std::uint32_t kLengthBits = 0x00FFFFFF;
constexpr unsigned kClassShift = 28;
constexpr std::uint32_t kClassBits = 7;

// The first record of a tape is a label or a saveset block, never longer.
constexpr std::uint32_t kLongestFirstRecord = 65536;
constexpr std::size_t kLabelLength = 80;
constexpr std::size_t kSkipChunk = 65536;
constexpr std::size_t kReadUnit = 512;

std::uint32_t lengthOf(std::uint32_t word) { return word & kLengthBits; }
std::uint32_t classOf(std::uint32_t word) { return word >> kClassShift & kClassBits; }

std::optional<std::uint32_t> wordIn(saveset::Input& input, std::size_t offset) {
  if (std::optional<Bytes> bytes = input.bytesAt(offset, 4)) {
    return saveset::le32(bytes->first<4>());
  }
  return std::nullopt;
}

// A record (of any class, read well or not) of at most 64 KiB frames at
// offset.
bool framesAt(saveset::Input& input, std::size_t offset) {
  const std::optional<std::uint32_t> word = wordIn(input, offset);
  if (!word || *word == kTapeMark || *word >= kReservedFrom) {
    return false;
  }
  const std::uint32_t length = lengthOf(*word);
  if (length == 0 || length > kLongestFirstRecord) {
    return false;
  }
  if (wordIn(input, offset + 4 + length) == word) {
    return true;  // E11, or an even length
  }
  return length % 2 == 1 && wordIn(input, offset + 5 + length) == word;  // SIMH's pad byte
}

bool isLabelName(Bytes text) {
  static constexpr const char* kNames[] = {"VOL", "HDR", "EOF", "EOV", "UHL", "UTL", "UVL"};
  if (text.size() != kLabelLength || text[3] < '1' || text[3] > '9') {
    return false;
  }
  return std::any_of(std::begin(kNames), std::end(kNames),
                     [&](const char* name) { return std::memcmp(text.data(), name, 3) == 0; });
}

// Blanks at the end of a label field are padding.
Bytes trimmed(Bytes field) {
  std::size_t size = field.size();
  while (size > 0 && field[size - 1] == ' ') --size;
  return field.first(size);
}

}  // namespace

bool looksLikeTape(saveset::Input& input) {
  // Gaps may come first; then a record, or a tape mark and a record: a
  // file of zero bytes is no blank tape.
  constexpr int kLeadingGaps = 16;
  std::size_t at = 0;
  std::optional<std::uint32_t> first = wordIn(input, at);
  for (int gap = 0; gap < kLeadingGaps && (first == kEraseGap || first == kHalfGap); ++gap) {
    at += first == kEraseGap ? 4u : 2u;
    first = wordIn(input, at);
  }
  if (!first) {
    return false;
  }
  return framesAt(input, at) || (*first == kTapeMark && framesAt(input, at + 4));
}

bool Label::is(const char (&name)[5]) const { return text.size() >= 4 && std::memcmp(text.data(), name, 4) == 0; }

std::optional<std::uint32_t> Label::number(std::size_t first, std::size_t last) const {
  std::uint32_t value = 0;
  for (std::uint8_t digit : columns(first, last)) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + (digit - '0');
  }
  return value;
}

Medium::Medium(saveset::Input& input) {
  const saveset::Input::Source source = input.source();
  fd_ = source.fd;
  seekable_ = source.seekable;
  if (fd_ < 0) {
    memory_ = source.read;
    size_ = memory_.size();
  } else if (seekable_) {
    const platform::FileStatus status = platform::statusOf(fd_);
    size_ = status.error == 0 ? status.size : 0;
  } else {
    buffer_.assign(source.read.begin(), source.read.end());
    streamAt_ = source.read.size();
  }
}

std::optional<Bytes> Medium::at(std::uint64_t offset, std::size_t count) {
  if (fd_ < 0) {
    if (offset > memory_.size() || count > memory_.size() - offset) return std::nullopt;
    return memory_.subspan(static_cast<std::size_t>(offset), count);
  }
  if (!seekable_) {
    if (!fillStream(offset, count)) return std::nullopt;
    return Bytes(buffer_.data() + (offset - bufferStart_), count);
  }
  // The walk reads a word here and a label there, close together, and
  // probes far apart: one read of kReadUnit bytes serves the words near it.
  const std::uint64_t cached = bufferStart_ + buffer_.size();
  if (offset >= bufferStart_ && offset <= cached && count <= cached - offset) {
    return Bytes(buffer_.data() + (offset - bufferStart_), count);
  }
  const std::size_t want = std::max(count, kReadUnit);
  buffer_.resize(want);
  bufferStart_ = offset;
  const std::size_t done = readAt(buffer_.data(), want, offset);
  buffer_.resize(done);
  if (done < count) {
    return std::nullopt;
  }
  return Bytes(buffer_.data(), count);
}

// Reads up to count bytes at offset into to, as far as the image goes;
// returns how many.
std::size_t Medium::readAt(std::uint8_t* to, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const std::ptrdiff_t got = platform::readAt(fd_, to + done, count - done, offset + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = errno;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
    bytesRead_ += static_cast<std::uint64_t>(got);
  }
  return done;
}

std::optional<Bytes> Medium::peek(std::uint64_t offset, std::size_t count) {
  if (fd_ < 0 || !seekable_) {
    return at(offset, count);
  }
  if (count > sizeof peeked_) {
    return std::nullopt;
  }
  if (readAt(peeked_, count, offset) < count) {
    return std::nullopt;
  }
  return Bytes(peeked_, count);
}

std::optional<std::uint32_t> Medium::word(std::uint64_t offset) {
  if (std::optional<Bytes> bytes = at(offset, 4)) {
    return saveset::le32(bytes->first<4>());
  }
  return std::nullopt;
}

// Makes buffer_ hold the count bytes at offset, reading on from the pipe:
// bytes before offset are let go, and a stretch not wanted is read and
// dropped a chunk at a time.
bool Medium::fillStream(std::uint64_t offset, std::size_t count) {
  if (offset < bufferStart_) {
    error_ = ESPIPE;  // the walk only goes forward
    return false;
  }
  const std::uint64_t bufferEnd = bufferStart_ + buffer_.size();
  if (offset >= bufferEnd) {
    buffer_.clear();
    std::uint8_t chunk[kSkipChunk];
    while (streamAt_ < offset) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kSkipChunk, offset - streamAt_));
      const std::ptrdiff_t got = platform::readSome(fd_, chunk, want);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error_ = errno;
      if (got <= 0) {
        bufferStart_ = streamAt_;
        return false;
      }
      streamAt_ += static_cast<std::uint64_t>(got);
      bytesRead_ += static_cast<std::uint64_t>(got);
    }
    bufferStart_ = streamAt_;
  } else {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset - bufferStart_));
    bufferStart_ = offset;
  }
  while (buffer_.size() < count) {
    const std::size_t had = buffer_.size();
    buffer_.resize(count);
    const std::ptrdiff_t got = platform::readSome(fd_, buffer_.data() + had, count - had);
    if (got < 0 && errno == EINTR) {
      buffer_.resize(had);
      continue;
    }
    if (got < 0) error_ = errno;
    if (got <= 0) {
      buffer_.resize(had);
      return false;
    }
    buffer_.resize(had + static_cast<std::size_t>(got));
    streamAt_ += static_cast<std::uint64_t>(got);
    bytesRead_ += static_cast<std::uint64_t>(got);
  }
  return true;
}

TapeEvent TapeWalk::faultAt(std::uint64_t offset, TapeEvent::Fault fault) {
  TapeEvent event{};
  event.kind = TapeEvent::Kind::Fault;
  event.offset = offset;
  event.fault = medium_.error() != 0 ? TapeEvent::Fault::ReadError : fault;
  event.error = medium_.error();
  return event;
}

std::optional<TapeWalk::Framed> TapeWalk::frame(std::uint64_t offset, std::uint32_t word, TapeEvent& fault) {
  const std::uint32_t length = lengthOf(word);
  const std::uint64_t e11 = offset + 4 + length;  // where E11 puts the trailing word; SIMH one byte on when odd
  const bool odd = length % 2 == 1;
  const bool tryE11 = !odd || form_ != Form::Simh;
  const bool trySimh = odd && form_ != Form::E11;
  const std::optional<std::uint32_t> atE11 = tryE11 ? medium_.word(e11) : std::nullopt;
  const std::optional<std::uint32_t> atSimh = trySimh ? medium_.word(e11 + 1) : std::nullopt;
  const bool e11Frames = tryE11 && atE11 == word;
  const bool simhFrames = trySimh && atSimh == word;
  if (odd && form_ == Form::Undecided && e11Frames != simhFrames) {
    form_ = e11Frames ? Form::E11 : Form::Simh;
  }
  if (simhFrames) {
    return Framed{word, length, e11 + 5};  // SIMH when both would do: the form stays undecided
  }
  if (e11Frames) {
    return Framed{word, length, e11 + 4};
  }
  const bool ends = (!tryE11 || !atE11) && (!trySimh || !atSimh);
  fault = faultAt(offset, ends ? TapeEvent::Fault::CutShort : TapeEvent::Fault::LengthMismatch);
  return std::nullopt;
}

std::optional<TapeEvent> TapeWalk::next() {
  if (done_) {
    return std::nullopt;
  }
  TapeEvent event = step();
  done_ = event.kind == TapeEvent::Kind::End || event.kind == TapeEvent::Kind::Fault;
  return event;
}

TapeEvent TapeWalk::step() {
  if (inDataFile_ && !skipped_) {
    skipped_ = true;
    if (std::optional<TapeEvent> fault = skipDataFile(dataFileStart_, dataFileFirst_)) {
      return *fault;
    }
  }
  const std::uint64_t offset = position_;
  const std::optional<std::uint32_t> word = medium_.word(offset);
  if (!word) {
    return faultAt(offset, medium_.at(offset, 1) ? TapeEvent::Fault::CutShort : TapeEvent::Fault::NoEndMark);
  }
  TapeEvent event{};
  event.offset = offset;
  if (*word == kTapeMark) {
    position_ += 4;
    inDataFile_ = false;
    if (lastWasMark_) {
      event.kind = TapeEvent::Kind::End;
      return event;
    }
    lastWasMark_ = true;
    event.kind = TapeEvent::Kind::TapeMark;
    return event;
  }
  if (*word == kEndOfMedium) {
    event.kind = TapeEvent::Kind::End;
    return event;
  }
  if (*word == kEraseGap || *word == kHalfGap) {
    position_ += *word == kEraseGap ? 4u : 2u;
    event.kind = TapeEvent::Kind::Gap;
    return event;
  }
  if (*word >= kReservedFrom) {
    TapeEvent fault = faultAt(offset, TapeEvent::Fault::Reserved);
    fault.word = *word;
    return fault;
  }
  // A record. Its data is read before its trailing word: a pipe goes
  // forward only.
  const std::uint32_t length = lengthOf(*word);
  const bool wanted = classOf(*word) == 0;
  if (wanted) {
    std::optional<Bytes> data = medium_.at(offset + 4, length);
    if (!data) {
      return faultAt(offset, TapeEvent::Fault::CutShort);
    }
    record_.assign(data->begin(), data->end());
  }
  TapeEvent fault{};
  const std::optional<Framed> framed = frame(offset, *word, fault);
  if (!framed) {
    return fault;
  }
  lastWasMark_ = false;
  position_ = framed->next;
  if (!wanted) {
    event.kind = TapeEvent::Kind::PrivateRecord;
    event.word = *word;
    event.length = length;
    return event;
  }
  const Bytes data(record_.data(), record_.size());
  if (isLabelName(data)) {
    event.kind = TapeEvent::Kind::Label;
    event.label = Label{data};
    if (event.label.is("VOL1")) {
      const Bytes id = trimmed(event.label.columns(5, 10));
      volume_.assign(id.begin(), id.end());
      hasVolume_ = true;
    } else if (event.label.is("HDR1")) {
      const Bytes name = trimmed(event.label.columns(5, 21));
      hdr1Name_.assign(name.begin(), name.end());
      hdr1Sequence_ = event.label.number(32, 35);
      hasHdr1_ = true;
    } else if (event.label.is("EOF1") && dataFiles_ > 0) {
      event.recordsCounted = dataRecords_;
    }
    return event;
  }
  // The first record of a data file: the rest of the file is passed over
  // at the next step.
  ++dataFiles_;
  inDataFile_ = true;
  skipped_ = false;
  dataFileStart_ = offset;
  dataFileFirst_ = *framed;
  dataRecords_ = 1;
  event.kind = TapeEvent::Kind::DataFile;
  event.file.number = hasHdr1_ && hdr1Sequence_ ? *hdr1Sequence_ : dataFiles_;
  if (hasHdr1_) event.file.name = Bytes(hdr1Name_.data(), hdr1Name_.size());
  if (hasVolume_) event.file.volume = Bytes(volume_.data(), volume_.size());
  event.file.firstRecord = data;
  event.file.badRecord = (*word & kBadRecord) != 0;
  hasHdr1_ = false;  // each HDR1 names the one file after it
  return event;
}

// The place after records records of stride bytes from base holds the tape
// mark that ends the file, as the structure after it confirms: the length
// word before the mark is right, and EOF1 counts total blocks (a labelled
// tape) or what follows the mark frames (an unlabelled one).
bool TapeWalk::probeConfirmed(std::uint64_t base, std::uint32_t baseWord, std::uint64_t stride, std::uint32_t clean,
                              std::uint64_t records, std::uint64_t total) {
  const std::uint64_t end = base + records * stride;
  // The word before first: one read brings both, and the label after.
  if (medium_.word(end - 4) != (records == 1 ? baseWord : clean) || medium_.word(end) != kTapeMark) {
    return false;
  }
  const std::uint64_t after = end + 4;
  const std::optional<std::uint32_t> word = medium_.word(after);
  if (!word) {
    return false;
  }
  if (hasVolume_) {
    if (lengthOf(*word) != kLabelLength || classOf(*word) != 0) return false;
    const std::optional<Bytes> text = medium_.at(after + 4, kLabelLength);
    if (!text) return false;
    const Label label{*text};
    return label.is("EOF1") && label.number(55, 60) == total;
  }
  if (*word == kTapeMark || *word == kEndOfMedium || *word == kEraseGap || *word == kHalfGap) {
    return true;
  }
  if (*word >= kReservedFrom) {
    return false;
  }
  // Framing it here decides nothing about the form.
  TapeEvent fault{};
  const Form form = form_;
  const bool frames = frame(after, *word, fault).has_value();
  form_ = form;
  return frames;
}

std::optional<TapeEvent> TapeWalk::skipDataFile(std::uint64_t first, const Framed& record) {
  const std::uint64_t stride = record.next - first;
  const std::uint32_t clean = record.length;  // the later records' length word, with no flag
  std::uint64_t base = first;                 // a record known to start here
  std::uint32_t baseWord = record.word;
  std::uint64_t before = 0;  // records of the file before base
  for (;;) {
    // From base on, record by record, from the k-th record after it; on a
    // file that can be read at offsets, only as far as the place where a
    // probe went wrong, and then probing again.
    std::uint64_t walkFrom = 1;
    std::uint64_t walkTo = UINT64_MAX;
    if (medium_.seekable()) {
      // Is there a record k where k records of stride bytes put it? Its
      // length word and the one before it (the trailing word of record
      // k - 1) must both be right: past the file's end, the words 4 bytes
      // on, after the tape mark, are the next file's trailing words.
      const auto recordAt = [&](std::uint64_t k) {
        const std::uint64_t at = base + k * stride;
        const std::optional<Bytes> pair = medium_.peek(at - 4, 8);
        return pair && saveset::le32(pair->first<4>()) == (k == 1 ? baseWord : clean) &&
               saveset::le32(pair->subspan<4, 4>()) == clean;
      };
      // The data files of a tape often hold as many blocks as the one
      // before: that guess is tried first, and taken only when confirmed.
      if (before == 0 && lastStride_ == stride && lastRecords_ > 0 && base < medium_.size() &&
          lastRecords_ <= (medium_.size() - base) / stride &&
          probeConfirmed(base, baseWord, stride, clean, lastRecords_, lastRecords_)) {
        position_ = base + lastRecords_ * stride;
        dataRecords_ = lastRecords_;
        return std::nullopt;
      }
      // Halving, between the record at base and the most records the
      // image has room for, to the first place that holds none.
      std::uint64_t known = 0;
      std::uint64_t beyond = medium_.size() > base ? (medium_.size() - base) / stride + 1 : 1;
      while (beyond - known > 1) {
        const std::uint64_t middle = known + (beyond - known) / 2;
        if (recordAt(middle)) {
          known = middle;
        } else {
          beyond = middle;
        }
      }
      if (probeConfirmed(base, baseWord, stride, clean, beyond, before + beyond)) {
        position_ = base + beyond * stride;
        dataRecords_ = before + beyond;
        lastStride_ = stride;
        lastRecords_ = dataRecords_;
        return std::nullopt;
      }
      walkFrom = std::max<std::uint64_t>(known, 1);
      walkTo = beyond;
    }
    position_ = base + walkFrom * stride;
    dataRecords_ = before + walkFrom;
    for (std::uint64_t k = walkFrom;; ++k) {
      const std::optional<std::uint32_t> word = medium_.word(position_);
      if (word == kEraseGap || word == kHalfGap) {
        position_ += *word == kEraseGap ? 4u : 2u;
        --k;
        continue;
      }
      if (!word || *word == kTapeMark || *word >= kReservedFrom) {
        return std::nullopt;  // the walk goes on from there
      }
      TapeEvent fault{};
      const std::optional<Framed> framed = frame(position_, *word, fault);
      if (!framed) {
        return fault;
      }
      if (k > walkTo && *word == clean && framed->next - position_ == stride) {
        // Past where the probe went wrong, at a record of the usual length:
        // probe again from it.
        base = position_;
        baseWord = clean;
        before = dataRecords_;
        position_ = framed->next;
        ++dataRecords_;
        break;
      }
      if (classOf(*word) == 0) ++dataRecords_;
      position_ = framed->next;
    }
  }
}

}  // namespace bckinfo::tape
