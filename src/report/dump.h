#pragma once

// The -v dumps: every field of the block header and the record headers,
// and the items of a summary record, as the saveset holds them. The lines
// that report items of unknown types belong to the same walk and are
// written with or without -v.

#include "output/writer.h"
#include "saveset/attributes.h"
#include "saveset/bytes.h"
#include "saveset/records.h"

namespace bckinfo::report {

void dumpBlockHeader(output::Writer& out, const saveset::BlockHeader& header);
void dumpRecordHeader(output::Writer& out, const saveset::RecordHeader& header);

// With verbose, the record data's dump ("Data", its structure level, each
// item's SIZE and TYPE, each known value, the padding); with or without it,
// a line for each item of an unknown type, in its place among them.
void writeAttributeLines(output::Writer& out, saveset::Bytes data, saveset::RecordKind record, bool verbose);

}  // namespace bckinfo::report
