// Temporary files that must not outlive the process: outputs being written
// under their temporary names, and spooled standard input or output. Once
// the handlers are installed, SIGINT, SIGTERM, SIGHUP and SIGPIPE remove
// every file still listed, then end the process as the signal would have.
#pragma once

namespace kfx::platform {

// Lists `path` for removal on a signal; returns a ticket for forgetTempFile,
// or -1 when the list is full (the file is then not removed on a signal).
// Paths longer than the list holds are not listed either.
int rememberTempFile(const char* path);
// Takes the ticket's file off the list (a -1 ticket is ignored).
void forgetTempFile(int ticket);

// Brackets listing a temporary file and making it, so that a signal
// handler on another thread waits for the file to be listed before it
// removes the listed ones. begin returns false once a signal is ending the
// process: make nothing then.
bool beginMakingTempFile();
void endMakingTempFile();

// Lists a folder of numbered files ("1", "2", ...) for removal on a signal:
// its files from 1 to the count last set, then the folder itself. Returns a
// ticket for setTempFolderCount and forgetTempFile, or -1 as above.
int rememberTempFolder(const char* path);
void setTempFolderCount(int ticket, unsigned count);

// Brackets the commit of a set of outputs (their moves into place), so
// that a signal handler on another thread lets it finish before it removes
// anything, and the set is then whole. begin returns false once a signal
// is ending the process: commit nothing then.
bool beginCommittingOutputs();
void endCommittingOutputs();

// Installs the signal handlers, once per process. Signals the process was
// started ignoring stay ignored (nohup). SIGXFSZ is ignored, so that a file
// over the size limit fails as a full disk does, with a message.
void removeTempFilesOnSignals();

// The files listed now, for tests.
int listedTempFiles();

} // namespace kfx::platform
