#pragma once
// The machine id: the trimmed text of the first readable of the system's machine-id files.
//
// Reports name the machine by it; when no file can be read each caller picks its own stand-in
// (telemetry a fresh time-and-random text per report, the history upload and the coach
// "unknown"). Reads the files on every call: a few dozen bytes, no caching.

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace varnel {

inline const std::array<std::filesystem::path, 2> kMachineIdFiles = {"/var/lib/dbus/machine-id",
                                                                     "/etc/machine-id"};

std::optional<std::string> machine_id(
    std::span<const std::filesystem::path> files = kMachineIdFiles);

}  // namespace varnel
