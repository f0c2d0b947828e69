// Text recognition for the command and the viewer: a few recogniser
// processes (kestrixfax-ocr, from the package of that name), each fed pages
// by a thread of its own. Nothing here links the recognition library, so the
// programs run without it and say what to install when it is asked for.
#pragma once

#include "engine/mh_encoder.h"
#include "engine/unpacker.h"
#include "ocr/page_text.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kfx::ocr {

// What a program says when the recogniser is not there.
inline constexpr const char* kNotInstalled =
    "text recognition is not installed: install the package kestrixfax-ocr";

// The note of a page the recogniser failed on (it died or hung): such a
// page is worth reading again, unlike one that has no text.
inline constexpr const char* kRecogniserFailed = "the text recogniser failed on this page";

// Why recognition cannot start. A missing language names its package.
class RecognitionError : public std::runtime_error {
public:
    enum class Kind { NotInstalled, MissingLanguage, BadLanguage, Failed };
    RecognitionError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The recogniser program: beside the running program in the build tree, or
// where the package installs it under the running program's prefix
// (PREFIX/libexec/kestrixfax/). Empty when there is none.
std::string recogniserPath();

// A page picture as the recogniser takes it: rows of packed pixels, first
// pixel in the top bit, 1 black, at 204 x 196 dots an inch.
struct PagePicture {
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> rows;
};
// A decoded page at its true proportions: a normal page's rows doubled.
PagePicture pictureOf(const RasterPage& page);
// `picture` turned clockwise by `degrees` (0, 90, 180 or 270).
PagePicture turned(const PagePicture& picture, int degrees);

class Recogniser {
public:
    struct Options {
        std::string languages = "eng";
        bool orientation = false; // find each page's turn instead of its text
        unsigned processes = 1;
        // The recogniser program; recogniserPath() when empty.
        std::string program;
    };
    // Starts the first process at once, so that a missing recogniser or
    // language shows here (RecognitionError); the others as pages come.
    explicit Recogniser(const Options& options);
    ~Recogniser();
    Recogniser(const Recogniser&) = delete;
    Recogniser& operator=(const Recogniser&) = delete;

    using Done = std::function<void(PageText&& text)>;
    // Queues a page; `done` is called with its text on one of the pool's
    // threads. Waits while as many pages as there are processes wait
    // already, so that pages in flight stay few. A page the recogniser
    // fails on comes back empty, with a note.
    void submit(PagePicture picture, Done done);
    // Waits until every page submitted is done.
    void wait();

    // Recognises one page on the calling thread's pool and waits for it.
    PageText recognise(PagePicture picture);

private:
    struct Job {
        PagePicture picture;
        Done done;
    };
    struct Process;
    void work(unsigned index);

    Options options_;
    std::vector<std::thread> threads_;
    std::vector<std::unique_ptr<Process>> processes_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    unsigned busy_ = 0;
    bool stopping_ = false;
};

// The pages of one piece of work (a fax) on a pool that other work may
// share: wait() waits for these pages alone.
class PageGroup {
public:
    explicit PageGroup(Recogniser& recogniser) : recogniser_(recogniser) {}
    ~PageGroup() { wait(); }
    PageGroup(const PageGroup&) = delete;
    PageGroup& operator=(const PageGroup&) = delete;
    void submit(PagePicture picture, Recogniser::Done done);
    void wait();

private:
    Recogniser& recogniser_;
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned pending_ = 0;
};

// Recognises the pages of a fax (page `page` alone when not 0) through
// `recogniser` (which other work may share), decoding them as the
// recogniser takes them, with a record
// of its own (no event pump: the pages may go to other threads); `texts`
// gets one entry a page, in page order. Each page is turned clockwise
// first by its entry of `turns` in degrees (page p at p - 1; none past
// its end). 0 or the decode's error code.
int recogniseFax(const char* fileName, unsigned page, Recogniser& recogniser, std::vector<PageText>& texts,
                 const std::vector<int>& turns = {});

} // namespace kfx::ocr
