#include "src/dispatch/command_manifest.hpp"

namespace varnel {

OrderedJson command_manifest(const CommandTable& table) {
    OrderedJson manifest = OrderedJson::array();
    for (const Command& row : table.rows()) {
        manifest.push_back({{"name", row.name},
                            {"run", row.run == RunMode::kTask ? "task" : "now"},
                            {"states", row.states},
                            {"args", row.args}});
    }
    return manifest;
}

void print_command_manifest(const CommandTable& table, std::ostream& out) {
    const OrderedJson manifest = command_manifest(table);
    out << "[\n";
    for (size_t i = 0; i < manifest.size(); ++i) {
        out << manifest[i].dump() << (i + 1 < manifest.size() ? ",\n" : "\n");
    }
    out << "]\n";
}

}  // namespace varnel
