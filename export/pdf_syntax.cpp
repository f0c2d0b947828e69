/*
 * Turns raw bytes into a PDF literal string: delimiters get a backslash, and control or non-ASCII
 * bytes become three-digit octal escapes.
 */
#include "export/pdf_syntax.h"

#include <cstdio>

namespace kfx::exporting {

std::string pdfLiteral(const std::string& bytes)
{
    std::string out = "(";
    for (unsigned char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            char buf[8];
            // Byte 0x0A becomes \012; the fixed three digits keep a following digit out of the
            // escape.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += ')';
    return out;
}

} // namespace kfx::exporting
