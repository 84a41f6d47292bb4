#pragma once
// The commands that show what the deep links work from: the command line (the
// page reads a link the application was started with from it) and the drop
// folder (for diagnosis; the page does not call it). Logs go to
// `varnel::commands`, links shown as link_for_log shows them.

#include <string>
#include <vector>

#include "quillet/src/result.hpp"
#include "src/online/deep_link.hpp"

namespace varnel {

// The process's arguments, the program path first.
std::vector<std::string> get_cli_args();

// "File exists with content: " and the text of the link the running instance
// takes next from the drop folder, or "File does not exist" when no link
// waits; the folder is left as it is.
quillet::Result<std::string> check_deep_link_file(const DeepLinkFiles& files = DeepLinkFiles::for_user());

}  // namespace varnel
