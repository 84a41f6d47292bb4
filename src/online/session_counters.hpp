#pragma once
// Session counters: how often the solver and the trainer were started, kept in
// <data dir>/Varnel/session.json, and the page's console line.
//
// The file is one JSON object {"sessions":{"SolverPlays":n,"TrainerPlays":m}} that may hold
// further keys, which are kept; it is always rewritten compact with every object's keys in
// byte order. Each `log_session_data` call adds one to the named counter; when that counter
// reaches a multiple of 50 the counters (with the text of <data dir>/Varnel/error.txt, when it
// exists) are uploaded, hex-encoded, to the session-upload endpoint by a blocking GET on the calling thread. The
// counter is written before the upload, and a failed upload does not undo it.
//
// The file is replaced through a new private file (mode 0600, a fresh name, created
// exclusively, so no link planted in the folder is followed) and a rename, so a crash
// mid-write leaves the old counts rather than none; the Varnel folder is created when missing.
//
// Both files are opened as private files (private_file.hpp: no FIFO, device or link, never a
// blocking open) and read up to a few KiB. A counters file that is too large or not JSON the
// strict reader accepts (nested too deep, a key twice) is renamed to
// session.json.unreadable-<time>, logged, and counting starts afresh as on a first use.
//
// Everything else here reports on standard output, not through the logger. The command runs
// as a task, so calls may overlap: the counts themselves are taken one at a time (read, add,
// write under one process-wide lock), and the upload runs after that lock is released, so a
// stalled upload service holds up neither the window nor the next count.

#include <filesystem>
#include <optional>
#include <string>

#include "quillet/src/result.hpp"
#include "src/base/endpoints.hpp"
#include "src/base/user_dirs.hpp"

namespace varnel {

struct SessionConfig {
    std::optional<std::filesystem::path> data_dir = user_data_dir();  // none: nothing is kept
    std::string upload_url{endpoints::kSessionUploadUrl};             // ends in "/?"
};

// Counts one use of `increment` ("SolverPlays", "TrainerPlays"; on a first use any other
// text counts as a solver use, later it must name an existing counter).
quillet::Result<void> log_session_data(const std::string& increment,
                                       const SessionConfig& config = {});

// Writes `message` and a line break to standard output.
quillet::Result<void> print_to_console(const std::string& message);

}  // namespace varnel
