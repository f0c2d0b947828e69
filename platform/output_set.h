// A set of output files that appear together or not at all: the pages of a
// fax written a file a page. Each member is written into a private folder
// beside the targets (".NAME.kfx-XXXXXX.tmp/1", "2", ...); commit() syncs
// them once, then moves every one over its target, and takes away the
// files of an earlier set of that name that the new set does not replace.
// A failure before or during the moves, discard(), the destructor and a
// signal (temp_files.h) leave every target as it was; a file that exists is
// never half replaced.
#pragma once

#include "platform/file_io.h"

#include <mutex>
#include <string>
#include <vector>

namespace kfx::platform {

class OutputSet {
public:
    OutputSet() = default;
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Plans the set: `targets`, all in one folder, and `replaced`, files of
    // an earlier set that commit() removes (none of them a target). Checks
    // each target as OutputFile::create does (not a folder, not
    // rules.protect however it is spelled, kept under rules.noReplace, a
    // file the user may write) and makes the private folder. 0 or a classic
    // error number.
    int begin(const std::vector<std::string>& targets, const std::vector<std::string>& replaced,
              const OutputRules& rules);
    bool isOpen() const { return folderFd_ >= 0; }
    std::size_t size() const { return members_.size(); }
    const std::string& target(std::size_t i) const { return members_[i].target; }

    // Moves every member into place, as one. Each must have been written and
    // closed (OutputFile with OutputRules::set). 0 or a classic error number;
    // on failure the targets are as they were.
    int commit();
    // Drops every member; the targets stay as they were.
    void discard();

private:
    friend class OutputFile;
    struct Member {
        std::string target;  // the name it takes
        bool existed = false;
        bool written = false;
        mode_t mode = 0;     // the mode of the file it replaces
    };

    // For OutputFile: opens the member whose target is `path` for writing.
    // 0 or a classic error number. Members may be opened and closed on
    // several threads at once (pages written in parallel).
    int openMember(const std::string& path, int& fd, std::size_t& index);
    void memberClosed(std::size_t index, bool complete);
    void removeFolder(std::size_t files);
    // Where member `index` is written: its number in the private folder.
    std::string tempOf(std::size_t index) const { return folder_ + "/" + std::to_string(index + 1); }

    std::vector<Member> members_;
    std::vector<std::string> replaced_;
    std::vector<std::string> left_; // old files in the private folder after a commit
    std::string folder_;     // the private folder
    std::string targetDir_;  // the targets' folder
    int folderFd_ = -1;      // held, locked, while the set lives
    int ticket_ = -1;
    std::size_t made_ = 0;   // numbered files made in the private folder
    bool noReplace_ = false;
    std::mutex membersMutex_; // members_ and made_ while members are written
};

// Removes the temporary files and folders of our own naming in `folder`
// (".NAME.kfx-XXXXXX.tmp") that no living process holds: what a killed
// conversion left. Each folder is looked at once per process.
void removeStaleTemporaries(const std::string& folder);

} // namespace kfx::platform
