// app/registry.h: which command words exist in which language, and their handlers.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillane {

using Args = std::vector<std::string>;

class CommandTable;
class AliasTable;

// Every handler is called in this one form; the registry adapts the three calling forms
// (no arguments, the argument words, the words and both tables).
using Handler = std::function<void(const Args& args, CommandTable& commands, AliasTable& aliases)>;

// A table in the order it was built.
template <typename Value>
class OrderedTable {
public:
    void add(std::string key, Value value) { entries_.emplace_back(std::move(key), std::move(value)); }
    const Value* find(std::string_view key) const {
        for (const auto& [entry_key, value] : entries_) {
            if (entry_key == key) return &value;
        }
        return nullptr;
    }
    void clear() { entries_.clear(); }
    const std::vector<std::pair<std::string, Value>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, Value>> entries_;
};

class CommandTable : public OrderedTable<Handler> {};
class AliasTable : public OrderedTable<std::string> {};

struct CommandTables {
    CommandTable commands;
    AliasTable aliases;
};

// The commands and aliases for a language; "blg" and "joke" only for exactly "fr".
CommandTables build_commands_and_aliases(std::string_view lang_code);

}  // namespace quillane
