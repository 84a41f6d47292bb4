/*
 * Holds a command table whose constructor panics on any name listed twice; lookups scan the rows
 * in order for an exact name.
 */
#include "src/dispatch/command.hpp"

namespace varnel {

CommandTable::CommandTable(std::vector<Command> rows) : rows_(std::move(rows)) {
    for (size_t i = 0; i < rows_.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (rows_[i].name == rows_[j].name) panic("command listed twice: " + rows_[i].name);
        }
    }
}

const Command* CommandTable::find(std::string_view name) const {
    for (const Command& row : rows_) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

Command* CommandTable::find_mutable(std::string_view name) {
    // The const lookup's pointer goes into rows_, which this non-const member owns and may change.
    return const_cast<Command*>(std::as_const(*this).find(name));
}

}  // namespace varnel
