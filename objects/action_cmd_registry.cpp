// The action-command registry (see action_cmd_registry.h).
#include "objects/action_cmd_registry.h"

namespace {

struct CommandName {
    const char* name;
    int32_t code;
};

// The commands of the action scripts, in the order they are entered.
constexpr CommandName kCommands[] = {
    {"clear", 1}, {"clear_all", 2}, {"clear_path", 3}, {"clear_path_find", 4}, {"open", 10},
    {"gates", 20}, {"spawn_obj", 21}, {"spawn_obj_nr", 22}, {"path_obj", 30},
};

} // namespace

AActionCmdRegistry::AActionCmdRegistry()
{
    for (const CommandName& command : kCommands)
        m_codes[command.name] = command.code;
}

int32_t AActionCmdRegistry::findCode(const std::string& name) const
{
    const auto it = m_codes.find(name);
    return it == m_codes.end() ? 0 : it->second;
}
