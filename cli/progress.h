#pragma once

#include <chrono>
#include <string>
#include <utility>

namespace kfx::cli {

// The progress of one conversion on standard error, page by page: the
// conversion reports between pages, so showing it costs nothing of the
// decode's speed.
class Progress {
public:
    // Shows nothing unless `on` (a terminal, no --quiet).
    Progress(bool on, std::string name) : on_(on), name_(std::move(name)) {}
    ~Progress() { finish(); }
    bool on() const { return on_; }

    // Page `page` is done, `done` of `count`.
    void pageDone(unsigned page, unsigned done, unsigned count);
    // Clears the line drawn, if any.
    void finish();

private:
    static constexpr unsigned kWidth = 30;
    bool on_;
    std::string name_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point drawn_;
};

} // namespace kfx::cli
