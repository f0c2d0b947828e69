/*
 * Runs the recogniser program as a pool of child processes, each owned and fed by one worker
 * thread, and prepares decoded fax pages as the pictures it reads. The constructor checks the
 * languages and starts process 0 at once, so a start error throws; then it starts one thread per
 * slot. submit queues jobs under mutex_ and changed_; a worker pops one, writes it as P4 over its
 * socket, parses the block that comes back and replaces its process after a failure. recogniseFax
 * feeds a fax's pages through a PageGroup and collects their texts in page order.
 */
#include "ocr/recognizer.h"

#include "engine/quarter_turn.h"

#include "export/fax_pages.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <csignal>
#include <cstring>
#include <future>
#include <map>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kfx::ocr {

std::string recogniserPath()
{
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    std::string dir(self, static_cast<std::size_t>(n));
    // /proc/self/exe is an absolute path, so cutting at the last '/' leaves the folder:
    // /usr/bin/kestrixfax gives /usr/bin, and the first executable candidate under it wins.
    dir.erase(dir.rfind('/'));
    for (const char* relative : {"/../ocr/kestrixfax-ocr", "/../libexec/kestrixfax/kestrixfax-ocr"}) {
        const std::string path = dir + relative;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

PagePicture pictureOf(const RasterPage& page)
{
    PagePicture p;
    p.width = page.width;
    // A normal page stores each scan line once for two lines of true height, so its rows are
    // written twice: row y goes to rows 2y and 2y+1, and a 1100-row page becomes 2200 rows.
    const unsigned copies = page.highResolution ? 1 : 2;
    p.height = page.height * copies;
    const std::size_t rowBytes = page.rowBytes();
    p.rows.resize(rowBytes * p.height);
    for (unsigned y = 0; y < page.height; ++y)
        for (unsigned c = 0; c < copies; ++c)
            std::memcpy(p.rows.data() + (std::size_t{y} * copies + c) * rowBytes, page.row(y), rowBytes);
    return p;
}

// One recogniser process, talked to over a socket (so that writing to one
// that has died is an error, not a signal).
struct Recogniser::Process {
    // A page takes the recogniser seconds; one that takes minutes has hung.
    static constexpr int kPageTimeoutMs = 300 * 1000;

    pid_t pid = -1;
    int fd = -1;
    std::string buffer; // what it has written and was not read yet

    ~Process() { stop(); }

    void stop()
    {
        // Closing our end first gives the child end of input, which ends its read loop, so the
        // waitpid below can return; in the other order it would wait on a child still reading.
        if (fd >= 0)
            close(fd);
        fd = -1;
        if (pid > 0) {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid = -1;
        // Leftover bytes of this process must not be parsed as the next one's answer.
        buffer.clear();
    }

    // Starts the program; empty, or the line it answered instead of ready.
    std::string start(const std::string& program, const Options& options)
    {
        int fds[2];
        // Close-on-exec keeps our end out of the child; dup2 onto 0 and 1 gives the child copies
        // without that flag, so one socket serves as both its input and its output.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return "error start";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // The library's own messages go nowhere: ours say what went wrong.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // argv points into these strings, so args must live until posix_spawn returns.
        std::vector<std::string> args = {program, "--language", options.languages};
        if (options.orientation)
            args.emplace_back("--orientation");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // One thread a process: the pool is what runs pages side by side.
        std::vector<std::string> env = {"OMP_THREAD_LIMIT=1"};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "OMP_THREAD_LIMIT=", 17) != 0)
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // Unless our copy of the child's end is closed, recv would never see end of file after the
        // child exits.
        close(fds[1]);
        fd = fds[0];
        if (spawned != 0) {
            // pid is cleared first so that stop does not wait for a child that never started.
            pid = -1;
            stop();
            return "error start";
        }
        std::string line;
        if (!readLine(line) || line != "ready") {
            stop();
            // A first line other than ready, such as "error language deu", goes back for
            // startError; no line at all, from a child that died, becomes "error start".
            return line.empty() ? "error start" : line;
        }
        return {};
    }

    // Waits for more of the process's answer; false when it ended, or took
    // longer than any page needs (it is then stopped).
    bool readMore()
    {
        char chunk[65536];
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            // The timeout counts from each wait for data, not from the start of the page.
            const int polled = poll(&ready, 1, kPageTimeoutMs);
            if (polled < 0 && errno == EINTR)
                continue;
            if (polled <= 0) {
                // The killed child is reaped later, by stop, when the process is dropped.
                if (pid > 0)
                    kill(pid, SIGKILL);
                return false;
            }
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                buffer.append(chunk, static_cast<std::size_t>(n));
                return true;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
    }

    bool readLine(std::string& line)
    {
        for (;;) {
            const std::size_t end = buffer.find('\n');
            if (end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return true;
            }
            if (!readMore())
                return false;
        }
    }

    bool sendAll(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const char*>(data);
        while (n > 0) {
            // MSG_NOSIGNAL turns writing to a dead child into an error return instead of SIGPIPE.
            const ssize_t sent = send(fd, p, n, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            p += sent;
            n -= static_cast<std::size_t>(sent);
        }
        return true;
    }

    // The page's text, or nothing when the process failed on it.
    std::optional<PageText> recognise(const PagePicture& picture)
    {
        // The header is the one readPage in kestrixfax-ocr expects; for a 1728 by 2200 picture it
        // is "P4\n1728 2200\n", followed by the rows as stored.
        const std::string head = "P4\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
        if (!sendAll(head.data(), head.size()) || !sendAll(picture.rows.data(), picture.rows.size()))
            return std::nullopt;
        for (;;) {
            std::size_t pos = 0;
            // parsePageText gives nothing until a block is whole, so the buffer is tried again
            // from the start after each chunk; pos then says how much to erase, and any bytes
            // after the block stay.
            if (std::optional<PageText> page = parsePageText(buffer, pos)) {
                buffer.erase(0, pos);
                return page;
            }
            if (!readMore())
                return std::nullopt;
        }
    }
};

namespace {

RecognitionError startError(const std::string& answer, const std::string& languages)
{
    const std::string prefix = "error language ";
    // Only "error language L" answers name a language; an L that is no valid name means the list
    // itself was bad, and any other answer is a plain failure.
    if (answer.rfind(prefix, 0) == 0) {
        const std::string language = answer.substr(prefix.size());
        if (!validLanguages(language))
            return {RecognitionError::Kind::BadLanguage, "'" + languages + "' is not a list of languages (eng, eng+deu)"};
        return {RecognitionError::Kind::MissingLanguage, "the text recognition data of language '" + language +
                                                             "' is not installed: install the package " +
                                                             languagePackage(language)};
    }
    return {RecognitionError::Kind::Failed, "the text recogniser did not start"};
}

} // namespace

Recogniser::Recogniser(const Options& options) : options_(options)
{
    if (!validLanguages(options_.languages))
        throw RecognitionError(RecognitionError::Kind::BadLanguage,
                               "'" + options_.languages + "' is not a list of languages (eng, eng+deu)");
    if (options_.program.empty())
        options_.program = recogniserPath();
    if (options_.program.empty() || access(options_.program.c_str(), X_OK) != 0)
        throw RecognitionError(RecognitionError::Kind::NotInstalled, kNotInstalled);
    // 0 processes becomes 1, so slot 0 exists for the first start.
    options_.processes = std::max(1u, options_.processes);
    processes_.resize(options_.processes);
    processes_[0] = std::make_unique<Process>();
    // A throw here leaves no thread to join, because threads start only after process 0 has
    // answered ready.
    if (const std::string answer = processes_[0]->start(options_.program, options_); !answer.empty())
        throw startError(answer, options_.languages);
    // Each thread touches only its own slot of processes_, so that vector needs no lock.
    for (unsigned i = 0; i < options_.processes; ++i)
        threads_.emplace_back([this, i] { work(i); });
}

Recogniser::~Recogniser()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so no worker misses it between its test and its wait; workers return
        // only on an empty queue, so pages already queued are still done.
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void Recogniser::submit(PagePicture picture, Done done)
{
    std::unique_lock lock(mutex_);
    // The queue holds at most as many jobs as there are processes: with 4 processes, a fifth
    // waiting page blocks its caller until a worker takes one.
    changed_.wait(lock, [&] { return queue_.size() < options_.processes; });
    queue_.push_back({std::move(picture), std::move(done)});
    changed_.notify_all();
}

void Recogniser::wait()
{
    std::unique_lock lock(mutex_);
    // busy_ covers jobs already popped but not finished, which the queue alone would miss.
    changed_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
}

PageText Recogniser::recognise(PagePicture picture)
{
    std::promise<PageText> result;
    std::future<PageText> future = result.get_future();
    // The callback runs on a worker thread; future.get blocks here until it has set the value.
    submit(std::move(picture), [&result](PageText&& text) { result.set_value(std::move(text)); });
    return future.get();
}

void Recogniser::work(unsigned index)
{
    // Every process starts at once: loading a language takes a while, and
    // the pages should not wait for it one process after another.
    if (!processes_[index]) {
        auto process = std::make_unique<Process>();
        // A failed start leaves the slot empty; the loop below tries again when a page comes.
        if (process->start(options_.program, options_).empty())
            processes_[index] = std::move(process);
    }
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
            // Counted under the same lock as the pop, so wait never sees an empty queue and no
            // busy job while this one is in hand.
            ++busy_;
        }
        changed_.notify_all();
        std::unique_ptr<Process>& process = processes_[index];
        std::optional<PageText> text;
        // A slot emptied by a failed start or a failed page gets a new process before this page.
        if (!process || process->fd < 0) {
            process = std::make_unique<Process>();
            if (!process->start(options_.program, options_).empty())
                process.reset();
        }
        if (process)
            text = process->recognise(job.picture);
        if (!text) {
            // The process died on this page, or would not start: the page
            // gets no text, and the next one a new process.
            process.reset();
            // The empty text keeps the picture's size and carries kRecogniserFailed, so callers
            // can tell a failure from a blank page.
            text.emplace();
            text->width = job.picture.width;
            text->height = job.picture.height;
            text->note = kRecogniserFailed;
        }
        // Called outside the lock, so a slow callback holds up this worker only.
        job.done(std::move(*text));
        {
            std::lock_guard lock(mutex_);
            // Lowered only after done returns, so wait returns only after every callback has run.
            --busy_;
        }
        changed_.notify_all();
    }
}

void PageGroup::submit(PagePicture picture, Recogniser::Done done)
{
    {
        std::lock_guard lock(mutex_);
        // Counted before the page is queued, so wait cannot see zero while the page is still on
        // its way.
        ++pending_;
    }
    // The callback uses this; the destructor's wait keeps the group alive until the last callback
    // has run.
    recogniser_.submit(std::move(picture), [this, done = std::move(done)](PageText&& text) {
        done(std::move(text));
        std::lock_guard lock(mutex_);
        --pending_;
        changed_.notify_all();
    });
}

void PageGroup::wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pending_ == 0; });
}

PagePicture turned(const PagePicture& picture, int degrees)
{
    // Brings any turn into 0 to 359: -90 gives 270 and 450 gives 90; a turn between quarters is
    // cut down, so 100 gives one quarter.
    degrees = ((degrees % 360) + 360) % 360;
    if (degrees == 0)
        return picture;
    const int quarters = degrees / 90;
    PagePicture out;
    turnedSize(picture.width, picture.height, quarters, out.width, out.height);
    const std::size_t outRow = (out.width + 7) / 8;
    out.rows.resize(outRow * out.height);
    turnBits({picture.rows.data(), picture.width, picture.height, (picture.width + 7) / 8}, quarters,
             out.rows.data(), outRow);
    return out;
}

int recogniseFax(const char* fileName, unsigned page, Recogniser& recogniser, std::vector<PageText>& texts,
                 const std::vector<int>& turns)
{
    texts.clear();
    std::unique_ptr<TUnpackFax> record;
    if (const int e = upInitFaxUnpacker(record, nullptr, nullptr); e != 0)
        return e;
    upOptionsOff(*record, ufYield);
    TUnpackFax& r = *record;
    std::mutex m;
    // Workers finish pages in any order; keying by page number under m restores page order.
    std::map<unsigned, PageText> done;
    PageGroup group(recogniser);
    const auto take = [&](unsigned number, PagePicture picture) {
        // Page numbers start at 1, so page p takes turns[p - 1]; pages past the end of the list
        // are not turned.
        const int turn = number - 1 < turns.size() ? turns[number - 1] : 0;
        // The callback holds m and done by reference; they stay valid because group.wait below
        // runs before they go out of scope.
        group.submit(turned(picture, turn), [&, number](PageText&& text) {
            std::lock_guard lock(m);
            done[number] = std::move(text);
        });
    };
    int result = 0;
    if (page != 0) {
        RasterPage raster;
        result = exporting::decodeStoredPage(r, fileName, page, raster);
        if (result == 0)
            take(page, pictureOf(raster));
    } else {
        result = exporting::forEachPage(r, fileName, [&](const RasterPage& p, unsigned number, unsigned) {
            take(number, pictureOf(p));
            return 0;
        });
    }
    // Reading done before every callback has run would race with the workers writing it.
    group.wait();
    for (auto& [number, text] : done)
        texts.push_back(std::move(text));
    // A decode error still returns the texts of the pages taken before it.
    return result;
}

} // namespace kfx::ocr
