// Pieces of PDF's syntax that the PDF writers share.
#pragma once

#include <string>

namespace kfx::exporting {

// Bytes as a PDF literal string: "(...)", with parentheses and backslashes
// escaped and bytes outside printable ASCII as octal escapes.
std::string pdfLiteral(const std::string& bytes);

} // namespace kfx::exporting
