// The action-command registry: every command name of the scripts maps to its code,
// anything else to 0.
#include "objects/action_cmd_registry.h"

#include <gtest/gtest.h>

TEST(ActionCmdRegistry, mapsCommandNamesToCodes)
{
    struct Case {
        const char* name;
        int32_t code;
    };
    const Case kCases[] = {
        {"clear", 1}, {"clear_all", 2}, {"clear_path", 3}, {"clear_path_find", 4}, {"open", 10}, {"gates", 20},
        {"spawn_obj", 21}, {"spawn_obj_nr", 22}, {"path_obj", 30},
        {"", 0}, {"Clear", 0}, {"clear ", 0}, {"spawn", 0}, {"path_obj2", 0},
    };
    AActionCmdRegistry registry;
    EXPECT_EQ(registry.size(), 9u);
    for (const Case& c : kCases)
        EXPECT_EQ(registry.findCode(c.name), c.code) << c.name;
}

TEST(ActionCmdRegistry, processRegistryIsMadeOnce)
{
    EXPECT_EQ(AActionCmdRegistry::instance(), nullptr);
    AActionCmdRegistry* first = AActionCmdRegistry::create();
    EXPECT_EQ(AActionCmdRegistry::create(), first);
    EXPECT_EQ(AActionCmdRegistry::instance(), first);
    EXPECT_EQ(first->findCode("open"), 10);
}
