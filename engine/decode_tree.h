// Decode trees of the run-length code, one per colour.
#pragma once

#include "engine/fax_records.h"
#include "engine/code_tables.h"

namespace kfx {

// Builds the tree of one colour from its terminating and make-up tables and
// the EOL code. Returns the number of nodes used, or -1 when the tree would
// not fit (which the fixed tables never cause).
int buildDecodeTree(TTreeArray& tree, const TermCodeTable& term, const MakeupCodeTable& makeup,
                    const TCodeRec& eol);

// Builds both trees from the bit-reversed tables.
bool buildDecodeTrees(TTreeArray& white, TTreeArray& black);

} // namespace kfx
