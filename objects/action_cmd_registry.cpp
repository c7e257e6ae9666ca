// The action-command registry (see action_cmd_registry.h).
#include "objects/action_cmd_registry.h"

#include "objects/action_cmd.h"
#include "objects/action_cmd_clear.h"
#include "objects/action_cmd_clear_path.h"
#include "objects/action_cmd_path_obj.h"
#include "objects/action_cmd_spawn_obj.h"

namespace {

// One script name and its action code; the registry's constructor copies these pairs into its map.
struct CommandName {
    const char* name;
    int32_t code;
};

// The commands of the action scripts, in the order they are entered.
constexpr CommandName kCommands[] = {
    {"clear", kActionClear}, {"clear_all", kActionClearAll}, {"clear_path", kActionClearPath},
    {"clear_path_find", kActionClearPathFind}, {"open", kActionOpen}, {"gates", kActionGates},
    {"spawn_obj", kActionSpawnObj}, {"spawn_obj_nr", kActionSpawnObjNr}, {"path_obj", kActionPathObj},
};

// Each pair of related codes shares one class, and a constructor flag records which of the two was
// asked for. Any other code, kActionNone included, gives null.
std::unique_ptr<AActionCmd> makeCommand(int32_t code)
{
    switch (code) {
    case kActionClear:
    case kActionClearAll:
        return std::make_unique<AActionCmdClear>(code == kActionClearAll);
    case kActionClearPath:
    case kActionClearPathFind:
        return std::make_unique<AActionCmdClearPath>(code == kActionClearPathFind);
    case kActionOpen:
        return std::make_unique<AActionCmdOpen>();
    case kActionGates:
        return std::make_unique<AActionCmdSpawnGate>();
    case kActionSpawnObj:
    case kActionSpawnObjNr:
        return std::make_unique<AActionCmdSpawnObj>(code == kActionSpawnObjNr);
    case kActionPathObj:
        return std::make_unique<AActionCmdPathObj>();
    default:
        return nullptr;
    }
}

} // namespace

AActionCmdRegistry::AActionCmdRegistry()
{
    // The map keeps one code per name, so a name listed twice here would keep the later entry's
    // code.
    for (const CommandName& command : kCommands)
        m_codes[command.name] = command.code;
}

int32_t AActionCmdRegistry::findCode(const std::string& name) const
{
    const auto it = m_codes.find(name);
    return it == m_codes.end() ? kActionNone : it->second;
}

std::unique_ptr<AActionCmd> AActionCmdRegistry::createCommand(int32_t code, const std::string& args,
    AGameObject* context, AGameObject* activator)
{
    std::unique_ptr<AActionCmd> command = makeCommand(code);
    // init runs here with the arguments, so callers only ever get back an initialised command or
    // null.
    if (command != nullptr)
        command->init(code, args, context, activator);
    return command;
}
