#include "cli/container_report.h"

#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "container/archive.h"
#include "container/magic.h"
#include "report/json_report.h"
#include "report/text_report.h"
#include "tape/tape.h"

namespace bckinfo::cli {
namespace {

using container::Archive;
using container::Member;

std::string otherMembersText(std::uint64_t count) {
  return count == 1 ? std::string("1 member is neither a saveset nor a tape image")
                    : std::to_string(count) + " members are neither savesets nor tape images";
}

// Archives inside archives are opened to this depth, the operand's own
// the first: each holds libarchive's buffers while those inside it are read.
constexpr std::size_t kDeepest = 4;
constexpr std::string_view kTooDeep = "an archive inside an archive inside this one: not opened";
constexpr std::string_view kArchiveWithoutSaveset = "archive holds no saveset";
constexpr std::string_view kStreamWithoutSaveset = "compressed file holds no saveset";
constexpr std::string_view kEncrypted = "encrypted member: not read";

// libarchive's words for a fault, or these when it has none.
std::string_view faultText(const std::string& text) {
  return text.empty() ? std::string_view("unreadable archive") : std::string_view(text);
}

// What a member turned out to be, for the walk of its archive.
enum class MemberKind : std::uint8_t {
  Other,    // neither a saveset nor a tape image nor an archive: counted, or reported alone with -v
  Content,  // a saveset, a tape image or an archive, whole or not, or a member that could not be read
};

// One container's walk, and that of an archive inside it.
class ContainerWalk {
 public:
  ContainerWalk(output::Console& console, Modes modes, std::string_view operand, container::Kind kind)
      : console_(console), out_(console.out()), modes_(modes), operand_(operand), format_(container::kindName(kind)) {}

  // The members of archive (of kind), first among them, under label (the
  // operand, or the operand and the members that hold this archive);
  // path: the names of those members, outermost first, none at the
  // operand's own level.
  void walk(Archive& archive, container::Kind kind, std::optional<Member> first, const std::string& label,
            const std::vector<std::string>& path) {
    std::uint64_t others = 0;
    bool content = false;  // a member was found that is more than a file of something else
    saveset::Input input;
    std::vector<std::string> names = path;
    for (std::optional<Member> member = std::move(first); member; member = archive.next()) {
      const bool single = archive.singleStream();
      const std::string memberLabel = single ? label : label + ": " + member->name;
      names.resize(path.size());
      names.push_back(member->name);
      const report::InContainer in = placed(names);
      if (member->encrypted) {
        // Its data would only fail to decrypt: not asked for.
        note(in, "unreadable", memberLabel, kEncrypted);
        content = true;
        continue;
      }
      input.openPull(archive.data());
      const std::optional<MemberKind> found = reportMember(input, memberLabel, in, names, single);
      input.close();
      if (!found) ++others;
      if (std::optional<std::string> fault = archive.takeDataFault()) {
        note(in, "unreadable", memberLabel, faultText(*fault));
        content = true;
        libraryFault_ = true;
      }
      content = content || found == MemberKind::Content;
    }
    outOfMemory_ = outOfMemory_ || archive.outOfMemory();
    libraryFault_ = libraryFault_ || archive.fault();
    const report::InContainer in = placed(path);
    if (archive.fault() && !content && !archive.outOfMemory()) {
      // Nothing in it was found before the fault (bytes that only begin
      // like an archive, or one cut short before its first saveset): one
      // answer for it, not the fault and a count of members.
      const std::string reason = *archive.fault();
      note(in, "unreadable", label,
           "not a readable " + std::string(container::kindName(kind)) + (reason.empty() ? "" : ": " + reason));
      return;
    }
    if (archive.fault()) {
      note(in, "unreadable", label, faultText(*archive.fault()));
    }
    // With --check, an archive that holds no saveset fails it (its
    // members that are none are its other files).
    const bool failsCheck = modes_.check && path.empty() && !savesets_;
    if (failsCheck) whole_ = false;
    if (others > 0 || failsCheck) {
      const std::string text = others > 0            ? otherMembersText(others)
                               : archive.singleStream() ? std::string(kStreamWithoutSaveset)
                                                        : std::string(kArchiveWithoutSaveset);
      if (modes_.json) {
        report::writeJsonContainerNote(out_, operand_, in, "not_saveset", label, text, others, failsCheck);
      } else {
        console_.message(label, text);
        if (failsCheck) report::writeNoSavesetCheck(out_);
      }
    }
  }

  bool whole() const { return whole_; }
  bool outOfMemory() const { return outOfMemory_; }
  bool heldSaveset() const { return savesets_; }
  // Whether libarchive stopped short: for want of memory, perhaps, which
  // it does not always say (a bzip2 stream's decompressor that could not
  // be had is "bzip decompression failed").
  bool libraryFault() const { return libraryFault_; }

 private:
  // Where the members named (outermost first) lie in the operand's
  // container; valid while names are.
  report::InContainer placed(const std::vector<std::string>& names) const {
    const std::span<const std::string> all(names);
    return {format_, all.empty() ? std::string_view() : std::string_view(all[0]),
            all.size() < 2 ? std::string_view() : std::string_view(all[1]),
            all.size() < 3 ? std::span<const std::string>() : all.subspan(2)};
  }

  // A fault, or an archive not opened, in text or JSON.
  void note(const report::InContainer& in, std::string_view status, const std::string& label, std::string_view text) {
    if (status == "unreadable") whole_ = false;
    if (modes_.json) {
      report::writeJsonContainerNote(out_, operand_, in, status, label, text);
    } else {
      console_.message(label, text);
    }
    out_.flushIfTerminal();
  }

  // Reports one member as its file would be, and says what it was. One
  // that is neither a saveset nor a tape image is only counted (returns
  // nothing), unless -v asks for each or it is the one file of a
  // compressed stream. An archive in it is opened unless it lies deeper
  // than kDeepest archives (names: the member's, and those of the members
  // that hold it), and named as not opened then.
  std::optional<MemberKind> reportMember(saveset::Input& input, const std::string& label, const report::InContainer& in,
                                         const std::vector<std::string>& names, bool single) {
    const ReportContext context{console_, input, decoder_, modes_, operand_, label, &in, label != operand_};
    saveset::Saveset saveset = decoder_.decode(input);
    Identified what = identify(input, saveset, modes_.repairs());
    if (what.holds == Holds::Container) {
      if (names.size() >= kDeepest) {
        note(in, "not_saveset", label, kTooDeep);
        return MemberKind::Content;
      }
      Archive nested(input.bytes(), what.container.kind);
      std::optional<Member> first = nested.next();
      if (first || nested.opened() || what.container.certain || nested.outOfMemory()) {
        walk(nested, what.container.kind, std::move(first), label, names);
        return MemberKind::Content;
      }
      what = identify(input, saveset, modes_.repairs(), Holds::Container);  // it only began like one
    }
    const bool tapeOrTransfer = what.holds == Holds::Tape || what.holds == Holds::Transfer;
    if (!tapeOrTransfer && saveset.readable() && mayBeContainer(saveset)) {
      if (!single && saveset.fault) {
        saveset.fault.reset();  // shorter than a block header: a file, but no saveset
      }
      if (!single && !modes_.verbose) {
        return std::nullopt;
      }
    }
    // With -l or --check, a member's blocks are walked as its file's are;
    // the operand's own name is written before, if at all.
    take(reportIdentified(context, what, saveset));
    if (what.holds == Holds::Transfer) {
      whole_ = false;  // the member is damaged
      savesets_ = true;
    }
    return tapeOrTransfer || saveset.recognised() || !saveset.readable() ? MemberKind::Content : MemberKind::Other;
  }

  void take(const Reported& reported) {
    whole_ = reported.whole && whole_;
    outOfMemory_ = reported.outOfMemory || outOfMemory_;
    savesets_ = savesets_ || reported.heldSaveset;
  }

  output::Console& console_;
  output::Writer& out_;
  Modes modes_;
  std::string_view operand_;
  std::string_view format_;
  saveset::Decoder decoder_;
  bool whole_ = true;
  bool savesets_ = false;  // a saveset was found in the archive
  bool outOfMemory_ = false;
  bool libraryFault_ = false;
};

}  // namespace

std::optional<Reported> reportContainer(const ReportContext& context, container::Recognised kind) {
  output::Console& console = context.console;
  const std::string_view operand = context.operand;
  if (const std::optional<std::string> why = Archive::load()) {
    // Known, but not to be read: an error for this operand, not another
    // answer; the next one tries the load again.
    const std::string_view format = container::kindName(kind.kind);
    const std::string text = std::string(format) + " not read: libarchive cannot be loaded (" + *why + ")";
    if (context.modes.json) {
      report::writeJsonContainerNote(console.out(), operand, report::InContainer{format, {}, {}, {}}, "unreadable",
                                     operand, text);
    } else {
      console.message(operand, text);
    }
    console.out().flushIfTerminal();
    return Reported{.whole = false, .outOfMemory = false, .momentary = true};
  }
  Archive archive(context.input.bytes(), kind.kind);
  std::optional<Member> first = archive.next();
  if (!first && !archive.opened() && !kind.certain && !archive.outOfMemory()) {
    return std::nullopt;  // it only began like one
  }
  if (context.nameHeader && archive.singleStream() && context.modes.headed()) {
    console.out().fileName(operand);
    console.out().text(":\n");
  }
  ContainerWalk walk(console, context.modes, operand, kind.kind);
  walk.walk(archive, kind.kind, std::move(first), std::string(operand), {});
  return Reported{.whole = walk.whole(), .outOfMemory = walk.outOfMemory(), .momentary = walk.libraryFault(),
                  .heldSaveset = walk.heldSaveset()};
}

}  // namespace bckinfo::cli
