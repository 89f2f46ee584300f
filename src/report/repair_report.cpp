/*
 * Turns the outcome of one saveset repair into lines of text or into a "repair" member of JSON,
 * chosen by the outcome's kind. Both forms take the reason a mend failed from unmendedText and the
 * command for a finished copy from vmsAttributesCommand, so the two reports agree. The text form
 * gathers clauses about what was done, at least one even for a plain copy, and joins them inside
 * one pair of parentheses. No state is kept between calls.
 */
#include "report/repair_report.h"

#include <vector>

namespace bckinfo::report {
namespace {

// "17", "17 and 29", "4, 9 and 17".
std::string numbers(const std::vector<std::uint64_t>& list) {
  // The last number is joined by "and", those before it by commas: for 4, 9, 17 index 1 takes ", "
  // because 2 is not 3, and index 2 takes " and ". An empty list gives an empty text.
  std::string text;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) text += i + 1 == list.size() ? " and " : ", ";
    text += std::to_string(list[i]);
  }
  return text;
}

// The length of the list picks both the noun and the ending, so they agree: {17} gives "block 17"
// and then one, {4, 9} gives "blocks 4 and 9" and then many. The endings bring their own leading
// blank. Callers test for an empty list first, since it would leave "blocks " without a number.
std::string blocks(const std::vector<std::uint64_t>& list, std::string_view one, std::string_view many) {
  return std::string(list.size() == 1 ? "block " : "blocks ") + numbers(list) + std::string(list.size() == 1 ? one : many);
}

// What was done to make the copy, each a clause.
std::vector<std::string> mends(const RepairOutcome& o) {
  std::vector<std::string> done;
  if (o.undone) {
    // A form that is neither of the two tested here takes the last wording, so a new
    // transfer::Form needs its own branch.
    done.push_back(*o.undone == transfer::Form::RecordFraming ? "record framing removed"
                   : *o.undone == transfer::Form::CrLfToLf    ? "lost CRs put back"
                                                              : "CR LF undone");
  }
  const repair::MendResult& m = o.mend;
  if (!m.rebuilt.empty()) {
    done.push_back(blocks(m.rebuilt, " rebuilt from its redundancy group", " rebuilt from their redundancy groups"));
  }
  if (!m.recomputed.empty()) {
    done.push_back("redundancy " + blocks(m.recomputed, " computed again", " computed again"));
  }
  if (!m.dropped.empty()) done.push_back(blocks(m.dropped, " read twice, kept once", " read twice, kept once"));
  // With trailingMore set the count is only a lower bound: 512 reads "more than 512 bytes after
  // its end left out". The flag is tested by itself too, so the clause is not lost when the count
  // is 0.
  if (m.trailingBytes != 0 || m.trailingMore) {
    done.push_back((m.trailingMore ? "more than " : "") + std::to_string(m.trailingBytes) +
                   (m.trailingBytes == 1 ? " byte" : " bytes") + " after its end left out");
  }
  if (done.empty()) done.push_back("copied as read");
  return done;
}

std::string joined(const std::vector<std::string>& clauses) {
  std::string text;
  for (const std::string& clause : clauses) {
    if (!text.empty()) text += "; ";
    text += clause;
  }
  return text;
}

// As wide as the labels in writeRepairLines, so the command starts in the same column as the path
// above it.
constexpr std::string_view kIndent = "                   ";

}  // namespace

// The numbers change their role with the case: for TwoBad block and other are the two bad blocks,
// for OutOfPlace they are the block found and the one that belongs there. An outcome without a
// failure gives an empty text.
std::string unmendedText(const repair::MendResult& m) {
  const std::string n = std::to_string(m.block), other = std::to_string(m.other);
  const std::string group = "blocks " + std::to_string(m.first) + " to " + std::to_string(m.last);
  switch (m.unmended) {
    case repair::Unmended::None: return {};
    case repair::Unmended::NoBlocks: return "no block of a saveset";
    case repair::Unmended::Cut:
      // Block 0 means that the cut fell before a group's redundancy block, which is then named by
      // its group: first 11 and last 20 end in "closing blocks 11 to 20".
      return m.block != 0 ? "cut short inside block " + n : "cut short before the redundancy block closing " + group;
    case repair::Unmended::ReadError: return "a read failed inside block " + n;
    case repair::Unmended::TwoBad: return "blocks " + n + " and " + other + " of one redundancy group are both bad";
    case repair::Unmended::NoRedundancy: return "block " + n + " is bad, and the saveset has no redundancy blocks";
    case repair::Unmended::NoCrcs:
      return "block " + n + " is bad or lost, and without block CRCs nothing confirms the rest of its group";
    case repair::Unmended::Parity:
      return group + " do not match their redundancy block " + n + ", and no CRC says which is bad";
    case repair::Unmended::OutOfPlace: return "block " + n + " lies where block " + other + " belongs";
    case repair::Unmended::GroupSize: return "block " + n + " follows a group of another size than the summary's";
    case repair::Unmended::Malformed: return "block " + n + " is no block of this saveset";
    case repair::Unmended::RebuiltCrc: return "block " + n + " rebuilt from its group does not match its own CRC";
    case repair::Unmended::RebuiltRecords: return "block " + n + " rebuilt from its group holds records that do not walk";
    case repair::Unmended::NotRead: return "block " + n + " was not read whole";
  }
  // Reached only by a value that no case names; the switch has no default.
  return {};
}

// The block size is given as both the maximum and the longest record length of a fixed format, so
// one record is one saveset block: 32256 gives MRS:32256,LRL:32256. The file is called by its bare
// name, not by the local path.
std::string vmsAttributesCommand(const RepairOutcome& o) {
  const std::string size = std::to_string(o.mend.blockSize);
  return "SET FILE/ATTRIBUTES=(RFM:FIX,ORG:SEQ,RAT:NONE,MRS:" + size + ",LRL:" + size + ") " + o.name;
}

void writeRepairLines(output::Writer& out, const RepairOutcome& o) {
  using Kind = RepairOutcome::Kind;
  switch (o.kind) {
    case Kind::Written:
    case Kind::AlreadyThere: {
      out.text("Repaired:          ");
      out.fileName(o.path);
      std::vector<std::string> clauses = mends(o);
      clauses.push_back("verified");
      // A name passed over because other bytes held it is reported here, which explains why the
      // path above may differ from the expected one.
      if (!o.taken.empty()) clauses.push_back(o.taken + " holds other bytes");
      if (o.kind == Kind::AlreadyThere) clauses.push_back("already there, nothing written");
      out.text(" (");
      // The clauses can contain a file name, from taken, so the joined text goes out through
      // fileName like the path.
      out.fileName(joined(clauses));
      out.text(")\n");
      out.text(kIndent);
      out.fileName(vmsAttributesCommand(o));
      out.character('\n');
      return;
    }
    case Kind::AlreadyWhole:
      out.text("Already whole:     ");
      out.fileName(o.path);
      out.text(" (nothing written)\n");
      return;
    case Kind::NotWhole:
    case Kind::WriteFailed: {
      // A copy not made whole is named as the saveset; one that failed to
      // be written, by the path it was for.
      const bool notWhole = o.kind == Kind::NotWhole;
      out.text("Not repaired:      ");
      out.fileName(notWhole ? o.name : o.path);
      out.text(" (");
      // For NotWhole a cause in why takes precedence over the mend's own reason; WriteFailed has
      // no reason but why.
      out.fileName(notWhole && o.why.empty() ? unmendedText(o.mend) : o.why);
      out.text(")\n");
      return;
    }
  }
}

// Writes a key and its value, so the caller must have an object open. The "reason" member appears
// only for NotWhole and WriteFailed; the other members are written for every kind, as null, false
// or an empty array where they have nothing to say.
void writeJsonRepair(output::Json& json, const RepairOutcome& o) {
  using Kind = RepairOutcome::Kind;
  const auto text = [&](std::string_view key, const std::string& value) {
    json.key(key);
    json.utf8(value);
  };
  const auto list = [&](std::string_view key, const std::vector<std::uint64_t>& values) {
    json.key(key).beginArray();
    for (std::uint64_t v : values) json.unsignedNumber(v);
    json.endArray();
  };
  json.key("repair").beginObject();
  // A failed write still gives the path it was meant for; "written" below tells it from a copy
  // that exists.
  if (o.kind == Kind::Written || o.kind == Kind::AlreadyThere || o.kind == Kind::WriteFailed) {
    text("path", o.path);
  } else {
    json.key("path").null();
  }
  json.key("written").boolean(o.kind == Kind::Written);
  if (o.kind == Kind::NotWhole) text("reason", o.why.empty() ? unmendedText(o.mend) : o.why);
  if (o.kind == Kind::WriteFailed) text("reason", o.why);
  json.key("already_whole").boolean(o.kind == Kind::AlreadyWhole);
  json.key("already_there").boolean(o.kind == Kind::AlreadyThere);
  if (o.undone) {
    json.key("undone").plain(transfer::formName(*o.undone));
  } else {
    json.key("undone").null();
  }
  list("rebuilt_blocks", o.mend.rebuilt);
  list("recomputed_blocks", o.mend.recomputed);
  list("dropped_blocks", o.mend.dropped);
  json.key("trailing_bytes").unsignedNumber(o.mend.trailingBytes);
  json.key("verified").boolean(o.kind == Kind::Written || o.kind == Kind::AlreadyThere);
  if (o.kind == Kind::Written || o.kind == Kind::AlreadyThere) {
    text("vms_attributes", vmsAttributesCommand(o));
  } else {
    json.key("vms_attributes").null();
  }
  json.endObject();
}

}  // namespace bckinfo::report
