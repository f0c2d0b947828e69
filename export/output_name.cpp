/*
 * Keeps a given output name that has an extension; otherwise that name, or the input name when
 * none is given, takes DefaultExt as its extension.
 */
#include "export/writers.h"

std::string upOutputName(const std::string& OutFileName, const std::string& InFileName,
                         const std::string& DefaultExt)
{
    const std::string& name = OutFileName.empty() ? InFileName : OutFileName;
    const std::size_t mark = name.find_last_of("./");
    const bool hasDot = mark != std::string::npos && name[mark] == '.';
    // A trailing dot counts as no extension: "out." with "PCX" becomes "out.PCX".
    if (!OutFileName.empty() && hasDot && mark + 1 < name.size())
        return OutFileName;
    // Replace the extension of the last component, or append one.
    return (hasDot ? name.substr(0, mark) : name) + "." + DefaultExt;
}
