/*
 * Implements the two deep-link diagnostic commands: one logs and returns the process arguments,
 * the other looks at the first link waiting in the drop folder and returns its text as a
 * private-file read, or the reason it could not be read.
 */
#include "src/commands/deep_link_commands.hpp"

#include "src/base/log.hpp"
#include "src/base/private_file.hpp"
#include "src/base/utf8.hpp"
#include "src/online/drop_folder.hpp"

namespace varnel {

namespace {

spdlog::logger& log() {
    return logger(LogTarget::kCommands);
}

}  // namespace

std::vector<std::string> get_cli_args() {
    std::vector<std::string> args = command_line_args();
    log().info("📋 CLI args: {}", args_for_log(args));
    return args;
}

quillet::Result<std::string> check_deep_link_file(const DeepLinkFiles& files) {
    log().info("🔍 Checking deep link file at: \"{}\"", files.drop_folder.string());
    const auto waiting = waiting_links(files.drop_folder);
    if (waiting.empty()) {
        log().info("📁 File does not exist");
        return std::string("File does not exist");
    }
    auto text = read_private_file(waiting.front());
    // Text that was read but is not valid UTF-8 is turned into a failure here, so the error branch
    // below logs and reports it the same way as a read error.
    if (text && !is_utf8(*text)) text = quillet::fail("stream did not contain valid UTF-8");
    if (!text) {
        log().error("❌ Failed to read file: {}", text.error());
        return quillet::fail("Failed to read file: " + text.error());
    }
    log().info("📁 File content: {}", link_for_log(*text));
    return "File exists with content: " + *text;
}

}  // namespace varnel
