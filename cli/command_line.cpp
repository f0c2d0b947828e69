/*
 * Parses the program's arguments into a CommandLine with getopt_long in two passes. The first pass
 * reads global options up to the command name. The command name then selects a row of option
 * tables. The second pass reads that command's options and keeps what remains as operands. Both
 * passes reset and read getopt's shared globals (optind, optopt, optarg), so they must run in this
 * order and nothing else may use getopt in between. Every error getopt reports becomes a
 * UsageError through refuse. Convert's options are validated into ConvertOptions by
 * takeConvertOption, and the other commands' flags are set on the CommandLine directly.
 */
#include "cli/command_line.h"
#include "ocr/page_text.h"

#include <getopt.h>

#include <algorithm>

#include <cstring>

namespace kfx::cli {

namespace {

// Long options without a short form.
enum : int {
    // Starting at 256 keeps these codes clear of every short option character, which getopt_long
    // returns as a single byte.
    kMultipage = 256,
    kAutoscale,
    kWhitespace,
    kScale,
    kMirror,
    kFromFile,
    kSkipExisting,
    kReport,
    kJson,
    kNormal,
    kWide,
    kCompression,
    kStacked,
    kOcr,
    kLanguage,
    kAutoRotate,
    kOrientation,
};

// Each table ends with an all-null entry, which getopt_long needs to find its end.
const option kGlobalOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const option kInfoOptions[] = {
    {"json", no_argument, nullptr, kJson},
    {"orientation", no_argument, nullptr, kOrientation},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

const option kConvertOptions[] = {
    {"format", required_argument, nullptr, 'f'},
    {"multipage", no_argument, nullptr, kMultipage},
    {"compression", required_argument, nullptr, kCompression},
    {"stacked", no_argument, nullptr, kStacked},
    {"page", required_argument, nullptr, 'p'},
    {"autoscale", required_argument, nullptr, kAutoscale},
    {"whitespace", required_argument, nullptr, kWhitespace},
    {"scale", required_argument, nullptr, kScale},
    {"quiet", no_argument, nullptr, 'q'},
    {"no-clobber", no_argument, nullptr, 'n'},
    {"output-dir", required_argument, nullptr, 'o'},
    {"mirror", no_argument, nullptr, kMirror},
    {"parents", no_argument, nullptr, kMirror}, // the older name of --mirror
    {"jobs", required_argument, nullptr, 'j'},
    {"from-file", required_argument, nullptr, kFromFile},
    {"null", no_argument, nullptr, '0'},
    {"skip-existing", no_argument, nullptr, kSkipExisting},
    {"report", required_argument, nullptr, kReport},
    {"ocr", no_argument, nullptr, kOcr},
    {"language", required_argument, nullptr, kLanguage},
    {"auto-rotate", no_argument, nullptr, kAutoRotate},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

const option kPackOptions[] = {
    {"normal", no_argument, nullptr, kNormal},
    {"wide", no_argument, nullptr, kWide},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

const option kTextOptions[] = {
    {"language", required_argument, nullptr, kLanguage},
    {"auto-rotate", no_argument, nullptr, kAutoRotate},
    {"page", required_argument, nullptr, 'p'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

const option kThumbnailOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// The argument vector getopt_long works on (and reorders): copies of the
// arguments, with a program name first.
class Argv {
public:
    // getopt_long permutes the pointer array, so it works on private copies and the caller's
    // vector keeps its order. The program name fills index 0, which getopt skips.
    Argv(const std::string& program, std::vector<std::string>::const_iterator first,
         std::vector<std::string>::const_iterator last)
    {
        strings_.push_back(program);
        strings_.insert(strings_.end(), first, last);
        // The pointers are taken only after every string is in place, because growing strings_
        // could move them.
        for (std::string& s : strings_)
            pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(strings_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// Whether `arg` ("--name" or "--name=value") names a long option whose
// value is `val`, by its whole name or a beginning of it.
bool namesOption(const std::string& name, int val, const option* longOptions)
{
    // Matches when the option's name begins with `name`, so "out" names output-dir. A `name`
    // longer than the option's name never matches.
    for (const option* o = longOptions; o->name != nullptr; ++o)
        if (o->val == val && std::strncmp(o->name, name.c_str(), name.size()) == 0)
            return true;
    return false;
}

// What getopt_long refused, in words. `arg` is the last argument it took,
// `shortOption` its optopt: the refused short option, the value of a long
// option that took no value or lacked one, or 0 for an unknown long option.
[[noreturn]] void refuse(int result, const std::string& arg, int shortOption, const option* longOptions)
{
    const std::size_t eq = arg.find('=');
    // Takes the text between "--" and any "=": "--scale=2" gives "scale" and "--ocr" gives "ocr".
    // A short option gives an empty name.
    const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(2, eq == std::string::npos ? eq : eq - 2) : "";
    // A short option in a cluster leaves `arg` at the one before: the
    // long form is the one meant only when `arg` names it.
    const bool longForm = !name.empty() && (shortOption == 0 || namesOption(name, shortOption, longOptions));
    const std::string written = longForm ? "--" + name : std::string("-") + static_cast<char>(shortOption);
    // getopt_long returns ':' for a missing value only because every short option string starts
    // with ':'.
    if (result == ':')
        throw UsageError("option '" + written + "' needs a value");
    // A known long option that still has a nonzero optopt here was given a value it takes no value
    // for.
    if (longForm && shortOption != 0)
        throw UsageError("option '" + written + "' takes no value");
    if (longForm) {
        unsigned matches = 0;
        for (const option* o = longOptions; o->name != nullptr; ++o)
            matches += std::strncmp(o->name, name.c_str(), name.size()) == 0;
        if (matches > 1)
            throw UsageError("option '" + written + "' is ambiguous; write more of its name");
    }
    throw UsageError("unknown option '" + written + "'");
}

unsigned positiveValue(const char* value, const char* what)
{
    // Turns a failed parse into a usage error that quotes the text as it was given.
    const auto n = parsePositive(value);
    if (!n)
        throw UsageError(std::string("bad ") + what + " '" + value + "' (a whole number from 1)");
    return *n;
}

// One option of convert.
void takeConvertOption(int c, const char* value, ConvertOptions& o)
{
    // Flags only set a field, so repeating them changes nothing; a repeated valued option keeps
    // its last value, except --from-file, which gathers each one.
    switch (c) {
    case 'f':
        o.format = parseFormat(value);
        if (!o.format)
            throw UsageError(std::string("unknown format '") + value + "' (bmp, tif, pcx, dcx, pdf, faxtiff or png)");
        break;
    case kCompression:
        o.compression = parseCompression(value);
        if (!o.compression)
            throw UsageError(std::string("unknown compression '") + value + "' (packbits, g3 or g4)");
        break;
    case kStacked: o.stacked = true; break;
    case 'p': o.page = positiveValue(value, "page number"); break;
    case kMultipage: o.multipage = true; break;
    case kAutoscale: {
        const auto m = parseAutoScale(value);
        if (!m)
            throw UsageError(std::string("unknown autoscale mode '") + value +
                             "' (none, double-height or half-width)");
        o.autoScale = *m;
        break;
    }
    case kWhitespace:
        if (!parseWhitespace(value, o.wsFrom, o.wsTo))
            throw UsageError(std::string("bad whitespace setting '") + value + "' (FROM:TO)");
        // Runs shrink; the unpacker refuses a TO that would grow them.
        if (o.wsTo > o.wsFrom)
            throw UsageError(std::string("bad whitespace setting '") + value +
                             "' (FROM:TO needs TO no larger than FROM)");
        o.whitespace = true;
        break;
    case kScale:
        o.scale = parseScale(value);
        if (!o.scale)
            throw UsageError(std::string("bad scale '") + value + "' (HM/HD or HM/HDxVM/VD, no factor 0)");
        break;
    case 'q': o.quiet = true; break;
    case 'n': o.noClobber = true; break;
    case 'o':
        // getopt accepts "--output-dir=" with an empty value, so an empty name is refused here.
        if (*value == '\0')
            throw UsageError("option '--output-dir' needs a folder name");
        o.outputDir = value;
        break;
    case kMirror: o.mirror = true; break;
    case 'j': o.jobs = positiveValue(value, "number of jobs"); break;
    case kFromFile: o.fromFiles.emplace_back(value); break;
    case '0': o.nulSeparated = true; break;
    case kSkipExisting: o.skipExisting = true; break;
    case kReport:
        if (*value == '\0')
            throw UsageError("option '--report' needs a file name");
        o.report = value;
        break;
    case kOcr: o.ocr = true; break;
    case kLanguage:
        if (!ocr::validLanguages(value))
            throw UsageError(std::string("bad language list '") + value +
                             "' (language names joined by '+', such as eng or eng+deu)");
        o.language = value;
        break;
    case kAutoRotate: o.autoRotate = true; break;
    }
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    CommandLine line;
    // With opterr at 0 getopt prints nothing, and refuse words every error.
    opterr = 0; // the messages are ours

    // Options before the command: stop at the first operand.
    Argv global("kestrixfax", args.begin(), args.end());
    // Zero, not 1, makes glibc's getopt start over completely, including reading the '+' and ':'
    // at the start of the option string.
    optind = 0; // starts getopt afresh
    // The '+' stops at the first operand, so the command's own options are not taken as global
    // ones.
    for (int c; (c = getopt_long(global.argc(), global.argv(), "+:hV", kGlobalOptions, nullptr)) != -1;) {
        if (c == 'h')
            line.help = true;
        else if (c == 'V')
            line.version = true;
        else
            refuse(c, global.argv()[optind - 1], optopt, kGlobalOptions);
    }
    // optind counts the program name at index 0 in Argv, so one is taken off to point into args.
    // With {"convert", "-f", "pdf"}, optind is 1 and rest is "convert".
    const auto rest = args.begin() + (optind - 1);
    // Help and version return before any command is needed, so "-h" alone is accepted.
    if (line.help || line.version)
        return line;
    if (rest == args.end())
        throw UsageError("no command given (info, convert, text, pack or thumbnail)");

    const std::string& name = *rest;
    // Each command with its options.
    struct CommandOptions {
        const char* name;
        Command command;
        const option* longOptions;
        const char* shortOptions;
    };
    static const CommandOptions kCommands[] = {
        {"info", Command::Info, kInfoOptions, ":h"},
        {"convert", Command::Convert, kConvertOptions, ":f:p:qno:j:0h"},
        {"text", Command::Text, kTextOptions, ":p:h"},
        {"pack", Command::Pack, kPackOptions, ":h"},
        {"thumbnail", Command::Thumbnail, kThumbnailOptions, ":h"},
    };
    const auto known = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const CommandOptions& c) { return name == c.name; });
    if (known == std::end(kCommands))
        throw UsageError("unknown command '" + name + "' (info, convert, text, pack or thumbnail)");
    line.command = known->command;
    const option* longOptions = known->longOptions;
    const char* shortOptions = known->shortOptions;

    Argv command("kestrixfax " + name, rest + 1, args.end());
    optind = 0;
    // Without a leading '+', getopt_long permutes, so options may come after operands, as in
    // "convert a.fax -f pdf".
    for (int c; (c = getopt_long(command.argc(), command.argv(), shortOptions, longOptions, nullptr)) != -1;) {
        switch (c) {
        case 'h': line.help = true; break;
        case kJson: line.json = true; break;
        case kOrientation: line.orientation = true; break;
        case kNormal: line.normal = true; break;
        case kWide: line.wide = true; break;
        // refuse never returns, so these cases do not fall into default.
        case '?':
        case ':': refuse(c, command.argv()[optind - 1], optopt, longOptions);
        // The text command's -p, --language and --auto-rotate also reach this branch, so they are
        // stored in line.convert.
        default: takeConvertOption(c, optarg, line.convert); break;
        }
    }
    // After permutation, every operand lies from optind to the end.
    for (int i = optind; i < command.argc(); ++i)
        line.operands.emplace_back(command.argv()[i]);
    return line;
}

} // namespace kfx::cli
