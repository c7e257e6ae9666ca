// The action-command registry: every command name of the scripts maps to its code,
// anything else to 0.
#include "objects/action_cmd_registry.h"

#include <gtest/gtest.h>

// Matching is exact and case-sensitive. A different case, a trailing blank, a prefix, a longer
// name and the empty name all give 0. size counts the nine listed names.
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

TEST(ActionCmdRegistry, processRegistryLivesFromCreationToDestruction)
{
    // instance() gives the registry only while an XKServiceScope holds one, and nullptr before the
    // scope and after it ends.
    EXPECT_EQ(AActionCmdRegistry::instance(), nullptr);
    {
        const XKServiceScope<AActionCmdRegistry> registry;
        EXPECT_EQ(AActionCmdRegistry::instance(), registry.get());
        EXPECT_EQ(registry->findCode("open"), 10);
    }
    EXPECT_EQ(AActionCmdRegistry::instance(), nullptr);
}
