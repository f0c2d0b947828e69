// Why a fax, or one of its pages, cannot be shown, in words a person can act
// on: the same words the kestrixfax command uses for its inputs.
#pragma once

#include <string>

namespace kfx::viewer {

// The reason `code` (an engine result) stopped `fileName` at page `page`
// (from 1; 0 when no page was being read). The file is looked at again to
// tell an empty file, a file of another kind, a fax cut short before a page
// and a page whose data ends early apart.
std::string faxProblem(const std::string& fileName, int code, unsigned page);

} // namespace kfx::viewer
