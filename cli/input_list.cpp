/*
 * Reads a list of input names from a file or from standard input. readInputList reads the whole
 * stream into one string and closes any file it opened before raising a read error. splitInputList
 * then cuts that text into names, which are appended in order to the caller's vector.
 */
#include "cli/input_list.h"

#include "errors/exceptions.h"
#include "platform/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace kfx::cli {

std::vector<std::string> splitInputList(std::string_view text, bool nulSeparated)
{
    std::vector<std::string> names;
    const char end = nulSeparated ? '\0' : '\n';
    while (!text.empty()) {
        const std::size_t at = text.find(end);
        std::string_view name = text.substr(0, at);
        // With no separator left, the rest of the text is the last name. A trailing separator
        // leaves empty text, so "a\nb\n" yields two names, not three.
        text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
        if (!nulSeparated && !name.empty() && name.back() == '\r')
            name.remove_suffix(1);
        if (!name.empty())
            names.emplace_back(name);
    }
    return names;
}

void readInputList(const std::string& path, bool nulSeparated, std::vector<std::string>& names)
{
    const bool standardInput = path == "-";
    const std::string shown = standardInput ? std::string("standard input") : path;
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(shown + ": cannot read the list of inputs: " +
                                 ErrorMsg(-platform::classicError(errno)));
    std::string text;
    char buf[65536];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // An interrupted read is retried, not taken as an error or as the end of the input.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    if (!standardInput)
        ::close(fd);
    if (error != 0)
        throw std::runtime_error(shown + ": cannot read the list of inputs: " +
                                 ErrorMsg(-platform::classicError(error)));
    for (std::string& name : splitInputList(text, nulSeparated))
        names.push_back(std::move(name));
}

} // namespace kfx::cli
