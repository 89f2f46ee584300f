#pragma once

// Inputs whose reports are large: a saveset whose two summary records are
// each 65,535 bytes of small items of unknown types (a line each with -v),
// and a tape image of a hundred of them.

#include "saveset_builder.h"

namespace bckinfo::testing {

// About 128 KiB; its -v report is over a megabyte.
ByteVector heavyItemsSaveset();

// A labelled tape image of count heavy savesets, each one record: about
// 13 MB for a hundred.
ByteVector heavyItemsTape(int count);

}  // namespace bckinfo::testing
