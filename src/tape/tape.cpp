#include "tape/tape.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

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
constexpr std::size_t kReadUnit = 512;
// Reads the probes may take before the walk has paid for any: enough to
// find the end of one large data file.
constexpr std::uint64_t kProbeAllowance = 64;
// Records read ahead come in chunks of so many; a data file is read ahead
// when the image holds at least kAheadChunks of them past its first record.
constexpr std::size_t kRecordsAChunk = 16;
constexpr std::uint64_t kAheadChunks = 4;
// A shorter stretch of records is walked: passing over it would save a few
// reads at most, and the walk vouches for what it reads.
constexpr std::uint64_t kShortestSkip = 65536;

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

Medium::Medium(bytes::Source& source)
    : source_(source), memory_(dynamic_cast<const bytes::Memory*>(&source) != nullptr), takenBefore_(source.taken()) {
  if (source.seekable() || memory_) size_ = source.size().value_or(0);
}

std::optional<Bytes> Medium::at(std::uint64_t offset, std::size_t count) {
  if (!source_.seekable() && !memory_) {
    if (offset < released_) {
      error_ = ESPIPE;  // the walk only goes forward
      return std::nullopt;
    }
    if (keeping_ && (offset > keepMost_ || count > keepMost_ - offset)) stopKeeping();
    if (!keeping_) {
      released_ = offset;
      source_.release(offset);
    }
    const Bytes got = source_.at(offset, count);
    if (got.size() < count) return std::nullopt;
    return got;
  }
  // The walk reads a word here and a label there, close together, and
  // probes far apart: one read of kReadUnit bytes serves the words near it.
  source_.release(offset);
  const Bytes got = source_.at(offset, count, std::max(count, kReadUnit));
  if (got.size() < count) return std::nullopt;
  return got;
}

std::optional<Bytes> Medium::peek(std::uint64_t offset, std::size_t count) {
  if (memory_ || !source_.seekable()) return at(offset, count);
  if (count > 8) return std::nullopt;
  const Bytes got = source_.glance(offset, count);
  if (got.size() < count) return std::nullopt;
  return got;
}

std::optional<std::uint32_t> Medium::word(std::uint64_t offset) {
  if (std::optional<Bytes> bytes = at(offset, 4)) {
    return saveset::le32(bytes->first<4>());
  }
  return std::nullopt;
}

void Medium::keepStart(std::size_t most) {
  if (source_.seekable() || memory_) return;  // read again at offsets, or in memory
  keepMost_ = most;
  keeping_ = source_.fromStart().size() <= most;
}

void Medium::stopKeeping() { keeping_ = false; }

std::optional<Bytes> Medium::kept() const {
  if (memory_) return source_.fromStart();
  if (!keeping_) return std::nullopt;
  return source_.fromStart();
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

TapeWalk::TapeWalk(bytes::Source& source) : medium_(source), probeCredit_(kProbeAllowance * kReadUnit) {}

void TapeWalk::earn(std::uint64_t bytes) { probeCredit_ += std::min<std::uint64_t>(bytes, kReadUnit); }

std::optional<TapeEvent> TapeWalk::next() {
  if (done_) {
    return std::nullopt;
  }
  if (inDataFile_ && !skipped_ && !everyRecord_) {
    skipped_ = true;
    if (std::optional<TapeEvent> fault = skipDataFile(dataFileStart_, dataFileFirst_)) {
      done_ = true;
      return fault;
    }
  }
  const std::uint64_t from = position_;
  TapeEvent event = step();
  if (position_ > from) earn(position_ - from);
  done_ = event.kind == TapeEvent::Kind::End || event.kind == TapeEvent::Kind::Fault;
  return event;
}

void TapeWalk::readRecordsAhead(bytes::BlockSum sum, bool crcs, bool groups) {
  if (!platform::kThreads || ahead_ || !everyRecord_ || !inDataFile_ || dataRecords_ != 1 ||
      position_ != dataFileFirst_.next) {
    return;
  }
  auto* file = dynamic_cast<bytes::Buffered*>(&medium_.source());
  const std::uint32_t length = dataFileFirst_.length;
  const std::uint64_t stride = dataFileFirst_.next - dataFileStart_;
  // Read one by one: records of an odd length whose form is not decided
  // yet (one may decide it), records longer than a saveset's blocks (the
  // chunks stay small), and a file too short to gain by it.
  if (file == nullptr || file->fd() < 0 || length == 0 || length > kLongestFirstRecord ||
      (length % 2 == 1 && form_ == Form::Undecided) ||
      position_ > medium_.size() || (medium_.size() - position_) / kAheadChunks < stride * kRecordsAChunk) {
    return;
  }
  auto ahead = std::make_unique<Ahead>();
  ahead->file = file;
  // Three threads, never more: a tape's --repair is bound by the copy's
  // writer, and six threads reading beside it took 1.08 to 1.16 of the
  // time three took, side by side.
  try {
    ahead->reader = std::make_unique<bytes::ChunkReader>(file->fd(), file->start() + position_, length,
                                                         static_cast<std::size_t>(stride), 4, kRecordsAChunk, sum,
                                                         crcs, groups, bytes::ChunkReader::kFirstThreads);
  } catch (const std::system_error&) {
    return;  // without threads, one by one
  }
  ahead->chunk = ahead->reader->next();
  ahead->chunkStart = position_;
  ahead->stride = static_cast<std::size_t>(stride);
  ahead->word = length;
  ahead_ = std::move(ahead);
}

std::optional<bytes::BlockSums> TapeWalk::recordSums() const {
  if (!ahead_ || !ahead_->given) return std::nullopt;
  return ahead_->reader->sums(*ahead_->given);
}

std::optional<Bytes> TapeWalk::recordGroupSum() const {
  if (!ahead_ || !ahead_->given) return std::nullopt;
  return ahead_->reader->groupSum(*ahead_->given);
}

std::optional<TapeEvent> TapeWalk::aheadRecord() {
  Ahead& a = *ahead_;
  a.given.reset();
  const std::size_t units = a.reader->chunkSize() / a.stride;
  if (everyRecord_ && inDataFile_ && a.next == units && a.chunk.size() == a.reader->chunkSize()) {
    a.chunkStart += a.chunk.size();
    a.chunk = a.reader->next();
    a.next = 0;
  }
  const std::size_t at = a.next * a.stride;
  const auto wordAt = [&](std::size_t offset) { return saveset::le32(a.chunk.subspan(offset, 4).first<4>()); };
  if (everyRecord_ && inDataFile_ && position_ == a.chunkStart + at && at <= a.chunk.size() &&
      a.stride <= a.chunk.size() - at && wordAt(at) == a.word && wordAt(at + a.stride - 4) == a.word) {
    TapeEvent event{};
    event.kind = TapeEvent::Kind::DataRecord;
    event.offset = position_;
    event.record = a.chunk.subspan(at + 4, a.word);
    event.file.badRecord = false;
    lastWasMark_ = false;
    position_ += a.stride;
    ++dataRecords_;
    a.given = a.next++;
    a.file->took(a.stride);
    return event;
  }
  // From here on the records are read one by one.
  ahead_.reset();
  return std::nullopt;
}

TapeEvent TapeWalk::step() {
  if (ahead_) {
    if (std::optional<TapeEvent> record = aheadRecord()) return *record;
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
  if (everyRecord_ && inDataFile_) {
    // Inside a data file every record is data, whatever its bytes look like.
    ++dataRecords_;
    event.kind = TapeEvent::Kind::DataRecord;
    event.record = data;
    event.file.badRecord = (*word & kBadRecord) != 0;
    return event;
  }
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
  dataFileLabelled_ = hasVolume_ || hasHdr1_;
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

// A tape mark at end, k strides after the last record counted, after a
// length word lastWord, and then an EOF1 label that counts the records of
// the file, dataRecords_ + k - 1: the walk would find exactly that there
// when every record in between is one of the file's block length.
bool TapeWalk::endConfirmed(std::uint64_t end, std::uint32_t lastWord, std::uint64_t k) {
  probeCost_ += kReadUnit;  // one read brings the word, the mark and the label after it
  if (medium_.word(end - 4) != lastWord || medium_.word(end) != kTapeMark) {
    return false;
  }
  const std::uint64_t at = end + 4;
  const std::optional<std::uint32_t> word = medium_.word(at);
  if (!word || lengthOf(*word) != kLabelLength || classOf(*word) != 0) {
    return false;
  }
  const std::optional<Bytes> text = medium_.at(at + 4, kLabelLength);
  if (!text) {
    return false;
  }
  const Label label{*text};
  if (!label.is("EOF1") || label.number(55, 60) != dataRecords_ + k - 1) {
    return false;
  }
  return medium_.word(at + 4 + kLabelLength) == *word;  // and it frames, as the walk will find it
}

TapeWalk::Probe TapeWalk::probeRecords(std::uint64_t base, std::uint32_t baseWord, std::uint64_t stride,
                                       std::uint32_t clean) {
  const std::uint64_t room = (medium_.size() - base) / stride;  // the strides the image holds from base
  const auto worthSkipping = [&](std::uint64_t k) { return k <= room && (k - 1) * stride >= kShortestSkip; };
  // The data files of a tape often hold as many blocks as the one before:
  // that guess is tried first.
  if (dataRecords_ == 1 && lastStride_ == stride && worthSkipping(lastRecords_) &&
      endConfirmed(base + lastRecords_ * stride, clean, lastRecords_)) {
    return {true, lastRecords_ - 1, lastRecords_};
  }
  // Is there a record k strides on? Its length word and the one before it
  // (the trailing word of record k - 1) both say so.
  const auto recordAt = [&](std::uint64_t k) {
    probeCost_ += kReadUnit;
    const std::uint64_t at = base + k * stride;
    const std::optional<Bytes> pair = medium_.peek(at - 4, 8);
    return pair && saveset::le32(pair->first<4>()) == (k == 1 ? baseWord : clean) &&
           saveset::le32(pair->subspan<4, 4>()) == clean;
  };
  // Strides of 1, 2, 4, ... records, as far as the image has room for,
  // to the first place that holds none; then halving between it and the
  // last that held one. The cost grows with the records found, not with
  // the image.
  std::uint64_t found = 0;
  std::uint64_t beyond = 1;
  while (beyond <= room && recordAt(beyond)) {
    found = beyond;
    beyond = beyond > room / 2 ? room + 1 : beyond * 2;
  }
  beyond = std::min(beyond, room + 1);
  while (beyond - found > 1) {
    const std::uint64_t middle = found + (beyond - found) / 2;
    if (recordAt(middle)) {
      found = middle;
    } else {
      beyond = middle;
    }
  }
  return {worthSkipping(beyond) && endConfirmed(base + beyond * stride, clean, beyond), found, beyond};
}

std::optional<TapeEvent> TapeWalk::skipDataFile(std::uint64_t first, const Framed& record) {
  const std::uint64_t stride = record.next - first;
  const std::uint32_t clean = record.length;  // the later records' length word, with no flag
  // Only an EOF1 can vouch for records not read; and where an odd length
  // has not yet decided the form, reading them might.
  bool mayProbe = medium_.seekable() && dataFileLabelled_ && clean > 0 && (clean % 2 == 0 || form_ != Form::Undecided);
  position_ = record.next;
  dataRecords_ = 1;
  // Where a probe found records but no end that confirms them, the walk
  // goes on from the last it found, and the records before it stand only
  // if the file's end then confirms the count; else the walk starts again
  // from the first record it did not read, and reads every one.
  struct Place {
    std::uint64_t position;
    std::uint64_t records;
    Form form;
  };
  std::optional<Place> unconfirmed;
  std::uint64_t assumed = 0;   // records passed over since then
  std::uint64_t base = first;  // a record read and counted, of the block length: a probe starts there
  std::uint32_t baseWord = record.word;
  std::uint64_t probeAgainAt = first;  // a probe that went wrong: not again before where it did
  bool probeHere = mayProbe;
  const auto accept = [&](std::uint64_t end, std::uint64_t passed) {
    position_ = end;
    lastStride_ = stride;
    lastRecords_ = dataRecords_;
    probeCredit_ += (assumed + passed) * std::min<std::uint64_t>(stride, kReadUnit);
    recordsSkipped_ += assumed + passed;
  };
  const auto startAgain = [&] {
    position_ = unconfirmed->position;
    dataRecords_ = unconfirmed->records;
    form_ = unconfirmed->form;
    unconfirmed.reset();
    assumed = 0;
    mayProbe = probeHere = false;
  };
  for (;;) {
    if (probeHere && probeAffordable() && base < medium_.size() && medium_.size() - base > kShortestSkip) {
      const Probe probe = probeRecords(base, baseWord, stride, clean);
      if (probe.confirmed) {
        dataRecords_ += probe.beyond - 1;
        accept(base + probe.beyond * stride, probe.beyond - 1);
        return std::nullopt;
      }
      if (probe.found > 1 && (probe.found - 1) * stride >= kShortestSkip) {
        if (!unconfirmed) unconfirmed = Place{position_, dataRecords_, form_};
        position_ = base + probe.found * stride;  // its words were seen; it is read next
        dataRecords_ += probe.found - 1;
        assumed += probe.found - 1;
      }
      probeAgainAt = base + probe.beyond * stride;
    }
    // The next record, read as the walk reads it.
    const std::uint64_t at = position_;
    const std::optional<std::uint32_t> word = medium_.word(at);
    if (word == kEraseGap || word == kHalfGap) {
      position_ += *word == kEraseGap ? 4u : 2u;
      probeHere = false;
      continue;
    }
    if (!word || *word == kTapeMark || *word >= kReservedFrom) {
      // The file's end, where the walk goes on. Records passed over stand
      // when the end is a mark and an EOF1 that counts them.
      if (unconfirmed) {
        if (at >= 4 && endConfirmed(at, medium_.word(at - 4).value_or(kTapeMark), 1)) {
          accept(at, 0);
          return std::nullopt;
        }
        startAgain();
        continue;
      }
      return std::nullopt;
    }
    TapeEvent fault{};
    const std::optional<Framed> framed = frame(at, *word, fault);
    if (!framed) {
      if (unconfirmed) {
        startAgain();
        continue;
      }
      return fault;
    }
    if (classOf(*word) == 0) ++dataRecords_;
    earn(framed->next - at);
    // A probe again from a record of the block length past where the last
    // one went wrong, as the budget allows.
    probeHere = mayProbe && *word == clean && framed->next - at == stride && at >= probeAgainAt;
    base = at;
    baseWord = *word;
    position_ = framed->next;
  }
}

DataFileRecords::DataFileRecords(TapeWalk& walk, Bytes firstRecord, std::function<void()> beforeStep)
    : walk_(walk), beforeStep_(std::move(beforeStep)), record_(firstRecord), end_(firstRecord.size()) {}

// Takes the walk's next event: a record, or what ends them.
bool DataFileRecords::step() {
  if (ended_) return false;
  if (beforeStep_) beforeStep_();
  after_ = walk_.next();
  if (!after_ || after_->kind != TapeEvent::Kind::DataRecord) {
    ended_ = true;
    return false;
  }
  record_ = after_->record;
  start_ = end_;
  end_ += record_.size();
  return true;
}

std::optional<Bytes> DataFileRecords::record(std::uint64_t) {
  if (!given_) {
    given_ = true;
    return record_;
  }
  if (!step()) return std::nullopt;
  return record_;
}

Bytes DataFileRecords::at(std::uint64_t offset, std::size_t count, std::size_t) {
  if (offset < start_ || offset >= end_) return {};
  const std::size_t from = static_cast<std::size_t>(offset - start_);
  return record_.subspan(from, std::min(count, record_.size() - from));
}

std::optional<Bytes> DataFileRecords::held(std::uint64_t offset, std::size_t count) const {
  if (offset < start_ || offset - start_ > record_.size() || count > record_.size() - (offset - start_)) {
    return std::nullopt;
  }
  return record_.subspan(static_cast<std::size_t>(offset - start_), count);
}

void DataFileRecords::expectBlocks(std::size_t, bool whole, bytes::BlockSum sum, bool crcs, bool groups) {
  if (whole && given_ && start_ == 0) walk_.readRecordsAhead(sum, crcs, groups);
}

std::optional<bytes::BlockSums> DataFileRecords::sumsAt(std::uint64_t offset) const {
  if (offset != start_ || start_ == 0 || ended_) return std::nullopt;
  return walk_.recordSums();
}

std::optional<Bytes> DataFileRecords::groupSumAt(std::uint64_t offset) const {
  if (offset != start_ || start_ == 0 || ended_) return std::nullopt;
  return walk_.recordGroupSum();
}

std::optional<TapeEvent> DataFileRecords::after() {
  while (step()) {
  }
  ended_ = true;
  return std::exchange(after_, std::nullopt);
}

}  // namespace bckinfo::tape
