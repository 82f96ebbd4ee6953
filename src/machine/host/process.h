// What the process asks of the system first, before it opens anything and
// before any thread exists.
#pragma once

namespace velmic {

// Standard input, output and error are open: on POSIX systems one that was
// closed (`>&-`) is opened on /dev/null, so that no file of the run takes
// its descriptor and gets the report's bytes (a report to a closed standard
// output is lost, as to /dev/null). A reader of standard output (or of a
// file that is a pipe) that goes away makes the write fail instead of
// sending SIGPIPE: every file is still finished.
// A file write that fails is to fail, not to end the process or to stop it
// for a question: on POSIX systems a file-size limit (ulimit -f) then makes
// the write fail with EFBIG instead of sending SIGXFSZ; on Windows a drive
// that is not ready fails the call instead of asking for a disk. The failure
// is then reported and the unfinished file removed like any other.
// Sleeps are to last no longer than asked: on Windows the process's timer
// resolution is set to a millisecond. Standard output and standard error
// take the program's bytes as they are (Windows' C library would add a CR
// before each LF).
void prepare_process();

}  // namespace velmic
