#include "cli/container_report.h"

#include <string>
#include <string_view>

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

constexpr std::string_view kTooDeep = "an archive inside an archive inside this one: not opened";
constexpr std::string_view kArchiveWithoutSaveset = "archive holds no saveset";
constexpr std::string_view kStreamWithoutSaveset = "compressed file holds no saveset";

// One container's walk, and that of an archive inside it.
class ContainerWalk {
 public:
  ContainerWalk(output::Console& console, Modes modes, std::string_view operand, container::Kind kind)
      : console_(console), out_(console.out()), modes_(modes), operand_(operand), format_(container::kindName(kind)) {}

  // The members of archive, first among them, under label (the operand,
  // or the operand and the member that holds this archive); outer: that
  // member, nothing at the operand's own level.
  void walk(Archive& archive, std::optional<Member> first, const std::string& label, const std::string* outer) {
    std::uint64_t others = 0;
    saveset::Input input;
    for (std::optional<Member> member = std::move(first); member; member = archive.next()) {
      const bool single = archive.singleStream();
      const std::string memberLabel = single ? label : label + ": " + member->name;
      const report::InContainer in{format_, outer != nullptr ? std::string_view(*outer) : member->name,
                                   outer != nullptr ? std::string_view(member->name) : std::string_view()};
      input.openPull(archive.data());
      if (!reportMember(input, memberLabel, in, outer == nullptr ? &member->name : nullptr, single)) ++others;
      input.close();
      if (std::optional<std::string> fault = archive.takeDataFault()) {
        note(in, "unreadable", memberLabel, *fault);
      }
    }
    const report::InContainer in{format_, outer != nullptr ? std::string_view(*outer) : std::string_view(), {}};
    if (archive.fault()) {
      note(in, "unreadable", label, *archive.fault());
    }
    // With --check, an archive that holds no saveset fails it (its
    // members that are none are its other files).
    const bool failsCheck = modes_.check && outer == nullptr && !savesets_;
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

 private:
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

  // Reports one member as its file would be. One that is neither a
  // saveset nor a tape image is only counted (returns false), unless -v
  // asks for each or it is the one file of a compressed stream. An archive
  // is opened when it lies in the operand's own archive (follow: the
  // member's name), and named as not opened when deeper.
  bool reportMember(saveset::Input& input, const std::string& label, const report::InContainer& in,
                    const std::string* follow, bool single) {
    saveset::Saveset saveset = decoder_.decode(input);
    const bool readable = saveset.readable();
    if (!saveset.recognised() && readable && tape::looksLikeTape(input)) {
      const Reported tape = reportTape(console_, input, decoder_, modes_, operand_, label, &in);
      whole_ = tape.whole && whole_;
      savesets_ = savesets_ || tape.heldSaveset;
      return true;
    }
    if (const std::optional<Reported> transferred = reportTransferred(console_, input, decoder_, modes_, saveset,
                                                                      operand_, label, &in, label != operand_)) {
      whole_ = false;
      savesets_ = true;
      return true;
    }
    if (readable && mayBeContainer(saveset)) {
      if (const container::Recognised inner = container::kindOf(input); inner.kind != container::Kind::None) {
        if (follow == nullptr) {
          note(in, "not_saveset", label, kTooDeep);
          return true;
        }
        Archive nested(input, inner.kind);
        std::optional<Member> first = nested.next();
        if (first || nested.opened() || inner.certain) {
          walk(nested, std::move(first), label, follow);
          return true;
        }
      }
      if (!single && saveset.fault) {
        saveset.fault.reset();  // shorter than a block header: a file, but no saveset
      }
      if (!single && !modes_.verbose) {
        return false;
      }
    }
    // With -l or --check, a member's blocks are walked as its file's are;
    // the operand's own name is written before, if at all.
    const Reported decoded = reportDecoded(console_, input, decoder_, modes_, saveset, operand_, label, &in, label != operand_);
    whole_ = decoded.whole && whole_;
    savesets_ = savesets_ || decoded.heldSaveset;
    return true;
  }

  output::Console& console_;
  output::Writer& out_;
  Modes modes_;
  std::string_view operand_;
  std::string_view format_;
  saveset::Decoder decoder_;
  bool whole_ = true;
  bool savesets_ = false;  // a saveset was found in the archive
};

}  // namespace

std::optional<bool> reportContainer(output::Console& console, saveset::Input& input, Modes modes, const char* operand,
                                    bool nameHeader) {
  const container::Recognised kind = container::kindOf(input);
  if (kind.kind == container::Kind::None || !Archive::available()) {
    return std::nullopt;
  }
  Archive archive(input, kind.kind);
  std::optional<Member> first = archive.next();
  if (!first && !archive.opened() && !kind.certain) {
    return std::nullopt;  // it only began like one
  }
  if (nameHeader && archive.singleStream() && modes.headed()) {
    console.out().fileName(operand);
    console.out().text(":\n");
  }
  ContainerWalk walk(console, modes, operand, kind.kind);
  walk.walk(archive, std::move(first), operand, nullptr);
  return walk.whole();
}

}  // namespace bckinfo::cli
