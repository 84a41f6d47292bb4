/*
 * Turns the command table into a JSON array, one entry per row in table order, holding its name,
 * run mode, state keys and argument keys. It then prints that array one entry per line.
 */
#include "src/dispatch/command_manifest.hpp"

namespace varnel {

namespace {

const char* run_name(RunMode run) {
    switch (run) {
        case RunMode::kNow:
            return "now";
        case RunMode::kTask:
            return "task";
        case RunMode::kSerial:
            return "serial";
    }
    // Reached only for a value outside the three enum cases; such a row is listed as "now".
    return "now";
}

}  // namespace

OrderedJson command_manifest(const CommandTable& table) {
    OrderedJson manifest = OrderedJson::array();
    for (const Command& row : table.rows()) {
        manifest.push_back({{"name", row.name},
                            {"run", run_name(row.run)},
                            {"states", row.states},
                            {"args", row.args}});
    }
    return manifest;
}

void print_command_manifest(const CommandTable& table, std::ostream& out) {
    const OrderedJson manifest = command_manifest(table);
    out << "[\n";
    for (size_t i = 0; i < manifest.size(); ++i) {
        // Each entry is dumped compactly on its own line, and only the last has no trailing comma.
        out << manifest[i].dump() << (i + 1 < manifest.size() ? ",\n" : "\n");
    }
    out << "]\n";
}

}  // namespace varnel
