// JSON as the writer spells it, and the JSON report of decoded savesets.
#include "output/json.h"

#include <gtest/gtest.h>

#include <string>

#include "report/json_report.h"
#include "test_helpers.h"

namespace bckinfo::testing {
namespace {

using output::Json;

std::string jsonOf(const std::function<void(Json&)>& write) {
  return writtenBy([&](output::Writer& out) {
    Json json(out);
    write(json);
  });
}

ByteVector bytesOf(std::string_view text) { return ByteVector(text.begin(), text.end()); }

TEST(Json, SavesetTextsAreLatin1WithControlsEscaped) {
  struct Case {
    std::string bytes;
    std::string json;
  };
  // The text with a zero byte is built with its length, 7, because a plain literal would end at
  // that byte.
  const Case cases[] = {
      {"", R"j("")j"},
      {"DKA0:[A]B.C;1", R"j("DKA0:[A]B.C;1")j"},
      {"say \"hi\" \\ bye", R"j("say \"hi\" \\ bye")j"},
      {std::string("\0\x1b[2J\n\x7f", 7), R"j("\u0000\u001b[2J\u000a\u007f")j"},
      {"\x80\x9b\x9f", R"j("\u0080\u009b\u009f")j"},  // C1 controls: escaped, never raw
      {"\xa0\xe9\xff", "\"\xc2\xa0\xc3\xa9\xc3\xbf\""},  // the rest of Latin-1 as UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(jsonOf([&](Json& json) { json.latin1(bytesOf(c.bytes)); }), c.json);
  }
}

// utf8() writes valid JSON whatever the name holds and returns whether the name was UTF-8, so the
// caller can tell that characters were replaced.
TEST(Json, NamesThatAreNotUtf8GetReplacementCharacters) {
  struct Case {
    std::string name;
    std::string json;
    bool valid;
  };
  // U+FFFD, the replacement character, in UTF-8.
  const std::string fffd = "\xef\xbf\xbd";
  // Each rejected byte gets its own replacement, so the three bytes of a surrogate give three and
  // an overlong pair gives two. Bytes after a bad one are kept: in the Latin-1 name the text .bck
  // survives. Some literals are split in two because a hex escape takes every hex digit that
  // follows, and \x9b would swallow the 31.
  const Case cases[] = {
      {"caf\xc3\xa9.bck", "\"caf\xc3\xa9.bck\"", true},
      {"\xe2\x82\xac\xf0\x9f\x92\xbe", "\"\xe2\x82\xac\xf0\x9f\x92\xbe\"", true},
      {"a\nb\"c", R"j("a\u000ab\"c")j", true},
      {"\xc2\x9b" "31m", R"j("\u009b31m")j", true},  // C1 control in UTF-8
      // Characters that reorder text on a terminal, escaped as text mode
      // escapes them: marks, embeddings, overrides, isolates, separators.
      {"a\xe2\x80\xaetxt.bck", R"j("a\u202etxt.bck")j", true},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", R"j("\u202a\u202b\u202c\u202d")j", true},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", R"j("\u2066\u2067\u2068\u2069")j", true},
      {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", R"j("\u200e\u200f\u061c")j", true},
      {"1\xe2\x80\xa8" "2\xe2\x80\xa9", R"j("1\u20282\u2029")j", true},
      {"\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\"\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\"", true},  // their neighbours as they are
      {"caf\xe9.bck", "\"caf" + fffd + ".bck\"", false},  // Latin-1, not UTF-8
      {"\xc3", "\"" + fffd + "\"", false},                 // cut short
      {"\xc0\xaf", "\"" + fffd + fffd + "\"", false},      // overlong
      {"\xed\xa0\x80", "\"" + fffd + fffd + fffd + "\"", false},  // a surrogate
      {"\xf4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\"", false},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Starts as the opposite of what is expected, so the check below passes only if utf8() really
    // gave the answer.
    bool valid = !c.valid;
    EXPECT_EQ(jsonOf([&](Json& json) { valid = json.utf8(c.name); }), c.json);
    EXPECT_EQ(valid, c.valid);
  }
}

// An empty object or array must neither leave a comma inside itself nor lose the one after it, and
// a value after a key must not get one. 64-bit numbers are written as strings, since JSON readers
// that hold numbers as doubles cannot keep them exact beyond 2^53.
TEST(Json, CommasSeparateMembersAndElementsAtEveryDepth) {
  EXPECT_EQ(jsonOf([](Json& json) {
              json.beginObject();
              json.key("a").number(-1);
              json.key("b").beginArray();
              json.boolean(true);
              json.null();
              json.beginObject();
              json.endObject();
              json.plain("x");
              json.endArray();
              json.key("c").bigNumber(UINT64_MAX);
              json.key("d").bigNumber(INT64_MIN);
              json.key("e").hexString(ByteVector{0x00, 0xab});
              json.key("f").beginArray();
              json.endArray();
              json.endObject();
            }),
            R"j({"a":-1,"b":[true,null,{},"x"],"c":"18446744073709551615","d":"-9223372036854775808",)j"
            R"j("e":"00ab","f":[]})j");
}

// Takes bytes through the decoder and the JSON writer in one step, so each test compares saveset
// bytes with report text.
class JsonReport : public DecodeTest {
 protected:
  std::string reportOf(ByteVector bytes, bool verbose, std::string_view name = "x.bck") {
    const saveset::Saveset& s = decode(std::move(bytes));
    return writtenBy([&](output::Writer& out) { report::writeJsonReport(out, name, s, verbose); });
  }
  // The text from key on, without the closing brace and newline of the line.
  static std::string from(const std::string& line, std::string_view key) {
    // Taking two characters off the length drops the closing brace and the newline. A missing key
    // gives a text that cannot match, where substr with npos would throw and hide what was being
    // compared.
    const std::size_t at = line.find(key);
    return at == std::string::npos ? "(no " + std::string(key) + ")" : line.substr(at, line.size() - at - 2);
  }
};

TEST_F(JsonReport, AWholeObjectOnOneLine) {
  // OPSYS 0x1234 has no known name and appears as its decimal number in parentheses, 4660. The UIC
  // prints its two 16-bit halves in octal: 0x0010 is 16, thus 000020, and 0x0002 is 000002. The
  // empty comment is a held item and stays in the report.
  const std::string line = reportOf(savesetWith({textItem(backup::SSNAME, "A.BCK"), textItem(backup::COMMENT, ""),
                                                 u16Item(backup::OPSYS, 0x1234), u32Item(backup::USERUIC, 0x00100002)}),
                                    false);
  EXPECT_EQ(line,
            R"j({"file":"x.bck","status":"ok","block":{"header_size":256,"operating_system_code":0,)j"
            R"j("subsystem_code":0,"application_code":0,"block_number":0,"structure_level":257,"volume_number":1,)j"
            R"j("crc":0,"block_size":32256,"flags":0,"save_set":"","file_id":{"number":0,"sequence":0,"volume":0},)j"
            R"j("directory_id":{"number":0,"sequence":0,"volume":0},"file_name":"","record_type":0,)j"
            R"j("record_attributes":0,"record_size":0,"bucket_size":0,"vfc_size":0,"maximum_record_size":0,)j"
            R"j("file_size":0,"checksum":0},"summary":{"save_set":"A.BCK","volume":1,"uic":"[000020,000002]",)j"
            R"j("operating_system":"(4660)","operating_system_code":4660,"comment":"","image":false,)j"
            R"j("compressed":false,"encrypted":false}})j"
            "\n");
}

TEST_F(JsonReport, SummaryMembersShowWhatTheTextReportShows) {
  struct Case {
    std::vector<Item> items;
    std::string summary;  // from "summary" on
  };
  // Image and encrypted follow from an item being there, not from its value: NVOLS 0 still gives
  // image true, and CRYPDATKEY alone hides the command. Sizes are signed, so all ones read as -1,
  // in quotes for the 64-bit BACKSIZE. A DATE with its top bit set has no date to show and becomes
  // null.
  const Case cases[] = {
      // Nothing held, nothing said; an empty text is there.
      {{}, R"j("summary":{"volume":1,"image":false,"compressed":false,"encrypted":false})j"},
      // Texts up to a zero byte, as the report shows them.
      {{textItem(backup::NODENAME, std::string("NODE\0X", 6))},
       R"j("summary":{"volume":1,"node_name":"NODE","image":false,"compressed":false,"encrypted":false})j"},
      // The command of an encrypted saveset may hold its key.
      {{textItem(backup::COMMAND, "BACKUP/ENCRYPT=(KEY=SECRET)"), bytesItem(backup::CRYPDATKEY, {1})},
       R"j("summary":{"volume":1,"command":"******","image":false,"compressed":false,"encrypted":true})j"},
      {{u64Item(backup::DATE, 0x8000000000000000ULL), u64Item(backup::BACKSIZE, 0xffffffffffffffffULL),
        u32Item(backup::BLOCKSIZE, 0xffffffffu), u16Item(backup::NVOLS, 0)},
       R"j("summary":{"volume":1,"date":null,"block_size":-1,"volumes":0,"backup_size":"-1","image":true,)j"
       R"j("compressed":false,"encrypted":false})j"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    EXPECT_EQ(from(reportOf(savesetWith(c.items), false), "\"summary\""), c.summary);
  }
}

TEST_F(JsonReport, VerboseListsEveryItemAsTheDumpDoes) {
  struct Case {
    RecordSpec record;
    std::string attributes;  // from "attributes" on
  };
  Item runaway = textItem(backup::COMMAND, "CMD");
  // Claims 40 bytes while three are held. As the last item it runs past the record, so it is
  // listed as an overrun with neither name nor value.
  runaway.size = 40;
  // The item holds the bytes 02 01, and the four-byte read goes on into the SIZE of the OPSYS item
  // behind it, 02 00. That makes 0x00020102, or 131330, so the order of the items matters here.
  // The hex member shows the two bytes that belong to the item.
  Item shortNumber = u16Item(backup::USERUIC, 0x0102);  // four bytes read, two held
  // A type without a name, like 300, has no name member and gives its bytes in hex, 7 as 0700. A
  // named item that holds raw bytes has both name and hex, and a 64-bit value is a string.
  const Case cases[] = {
      {{.items = {textItem(backup::SSNAME, "A"), u16Item(300, 7), endItem()}, .padding = 3},
       R"j("attributes":[{"record":"backup_summary","type":1,"name":"SSNAME","size":1,"value":"A"},)j"
       R"j({"record":"backup_summary","type":300,"size":2,"hex":"0700"},)j"
       R"j({"record":"backup_summary","type":0,"size":0,"padding":6}])j"},
      {{.items = {shortNumber, u16Item(backup::OPSYS, 0x0400), runaway}},
       R"j("attributes":[{"record":"backup_summary","type":5,"name":"USERUIC","size":2,"value":131330,"hex":"0201"},)j"
       R"j({"record":"backup_summary","type":7,"name":"OPSYS","size":2,"value":1024},)j"
       R"j({"record":"backup_summary","type":2,"size":40,"overrun":true}])j"},
      {{.items = {u64Item(backup::DATE, 45966187256700000ULL), bytesItem(backup::CRYPAESDATKEY, {0xde, 0xad})}},
       R"j("attributes":[{"record":"backup_summary","type":6,"name":"DATE","size":8,"value":"45966187256700000"},)j"
       R"j({"record":"backup_summary","type":100,"name":"CRYPAESDATKEY","size":2,"hex":"dead"}])j"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    EXPECT_EQ(from(reportOf(saveset({.records = {c.record}}), true), "\"attributes\""), c.attributes);
  }
}

TEST_F(JsonReport, FaultsAndStrangersKeepWhatWasRead) {
  ByteVector cut = savesetWith({textItem(backup::SSNAME, "CUT")});
  // Leaves 8 of the 16 bytes of the record header, so the block is reported and the summary is
  // absent.
  cut.resize(256 + 8);
  const std::string truncated = reportOf(cut, false);
  EXPECT_NE(truncated.find(R"j("status":"truncated","error":{"label":"brh","message":"unexpected end of file",)j"
                           R"j("errno":null},"block":{"header_size":256,)j"),
            std::string::npos);
  EXPECT_EQ(truncated.find("\"summary\""), std::string::npos);
  // A record without data is unreadable, not truncated, because the file did not end early. Its
  // header was read, so the verbose report still lists it under records.
  const std::string empty = reportOf(saveset({.records = {{.rawData = ByteVector{}}}}), true);
  EXPECT_NE(empty.find(R"j("status":"unreadable","error":{"label":"bsa","message":"record has no data","errno":null})j"),
            std::string::npos);
  EXPECT_NE(empty.find(R"j("records":[{"record":"backup_summary","size":0,"type":1,)j"), std::string::npos);
  ByteVector cutHeader = blockHeader({});
  // 100 bytes include SIZE and the structure level, enough to report a truncated saveset, but no
  // block was read: the report has no block member, and its two verbose lists are empty.
  cutHeader.resize(100);
  EXPECT_EQ(reportOf(cutHeader, true, "short.bck"),
            R"j({"file":"short.bck","status":"truncated",)j"
            R"j("error":{"label":"bbh","message":"unexpected end of file","errno":null},"records":[],"attributes":[]})j"
            "\n");
  // Not a saveset: nothing of it is shown as a saveset's, and with -v its
  // first 256 bytes as raw_header.
  const std::string notSaveset = R"j("status":"not_saveset","error":{"label":"-w-notrec",)j"
                                 R"j("message":"not recognized as an OpenVMS backup saveset","errno":null})j";
  EXPECT_EQ(reportOf(ByteVector(100, 'x'), false, "short.txt"), R"j({"file":"short.txt",)j" + notSaveset + "}\n");
  // The block header is valid here and only the type of the first record is wrong. The result must
  // match that of plain text, apart from raw_header in the verbose report.
  const ByteVector otherRecord = saveset({.records = {{.RTYPE = 2, .items = {textItem(21, "V")}}}});
  EXPECT_EQ(reportOf(otherRecord, false, "other.bck"), R"j({"file":"other.bck",)j" + notSaveset + "}\n");
  const std::string verbose = reportOf(otherRecord, true, "other.bck");
  EXPECT_TRUE(verbose.starts_with(R"j({"file":"other.bck",)j" + notSaveset + R"j(,"raw_header":{"header_size":256,)j"))
      << verbose;
  EXPECT_TRUE(verbose.ends_with(R"j("records":[],"attributes":[]})j" "\n")) << verbose;
  // The header's fields may appear under raw_header only. A block member would tell a reader of
  // the JSON that this is a saveset.
  EXPECT_EQ(verbose.find("\"block\""), std::string::npos);
}

TEST_F(JsonReport, OpenErrorsAndNamesThatAreNotUtf8) {
  // The replacement character loses the byte 0xff, so file_hex carries the exact bytes of the
  // name: 67 6f 6e 65 for gone, then ff. The label repeats the name and has to be made valid UTF-8
  // in the same way.
  EXPECT_EQ(writtenBy([](output::Writer& out) { report::writeJsonOpenError(out, "gone\xff", ENOENT, false); }),
            "{\"file\":\"gone\xef\xbf\xbd\",\"file_hex\":\"676f6e65ff\",\"status\":\"unreadable\","
            "\"error\":{\"label\":\"gone\xef\xbf\xbd\",\"message\":\"No such file or directory\",\"errno\":2}}\n");
}

}  // namespace
}  // namespace bckinfo::testing
