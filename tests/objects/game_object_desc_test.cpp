// The ".ohh" descriptor reader: every key with its default, the collision kind by
// name or number, degrees to radians, and damaged values, which keep the default
// and log one line naming the file and the key.
#include "objects/game_object_desc.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Counts the newline characters in the log. Each logged line is counted only if it ends in "\n".
int errorLines()
{
    return fixtures::countOccurrences(fixtures::errorLog(), "\n");
}

} // namespace

TEST(GameObjectDesc, readsEveryKey)
{
    // The log is cleared first, so errorLines counts only what this parse logs.
    fixtures::clearErrorLog();
    AGameObjectDesc desc;
    // A name set before parse survives it, although parse resets the other fields; the test below
    // checks this.
    desc.m_name = "bush7";
    // The text mixes a comment line, spaces around "=", and keys with no spaces around it; all of
    // them must read without logging.
    desc.parse("# a comment line\n"
               "class = ABush\n"
               "type=dynamic\n"
               "graphics=data/static/bushes/\n"
               "colors=data/colors/bush.clr\n"
               "coll_type=kTrigger\n"
               "coll_radius=44.5\n"
               "coll_height=72\n"
               "coll_mass=3\n"
               "coll_spring=6000\n"
               "coll_friction=0.25\n"
               "aabb_radius=64\n"
               "p1=2\n"
               "p2=5\n"
               "scale=0.75\n"
               "rot_type=1\n"
               "rot_base=180\n"
               "rot_offset=-90\n"
               "shadow_scale=1.5\n"
               "obj_sparse=1\n"
               "leaf_anim=data/particles/leaffalling/01\n",
        "bush7.ohh");
    EXPECT_EQ(desc.m_name, "bush7");
    EXPECT_EQ(desc.m_path, "bush7.ohh");
    EXPECT_EQ(desc.m_className, "ABush");
    EXPECT_EQ(desc.m_classId, 0); // the registry sets it
    // type=dynamic gives list kind 1; the missing-keys test shows that no type key gives 0.
    EXPECT_EQ(desc.m_agot, 1);
    EXPECT_EQ(desc.m_graphics, "data/static/bushes/");
    EXPECT_EQ(desc.m_colors, "data/colors/bush.clr");
    EXPECT_EQ(desc.m_collision.kind, kTrigger);
    EXPECT_FLOAT_EQ(desc.m_collision.radius, 44.5f);
    EXPECT_FLOAT_EQ(desc.m_collision.height, 72.0f);
    EXPECT_FLOAT_EQ(desc.m_collision.mass, 3.0f);
    EXPECT_FLOAT_EQ(desc.m_collision.spring, 6000.0f);
    EXPECT_FLOAT_EQ(desc.m_collision.friction, 0.25f);
    // No key sets the body offset, so it stays at zero.
    EXPECT_EQ(desc.m_collision.x, 0.0f);
    EXPECT_EQ(desc.m_collision.y, 0.0f);
    EXPECT_EQ(desc.m_collision.z, 0.0f);
    EXPECT_FLOAT_EQ(desc.m_aabbRadius, 64.0f);
    EXPECT_EQ(desc.m_p1, 2);
    EXPECT_EQ(desc.m_p2, 5);
    EXPECT_FLOAT_EQ(desc.m_scale, 0.75f);
    EXPECT_EQ(desc.m_rotType, 1);
    // rot_base=180 and rot_offset=-90 are degrees, read as π and -π/2 radians.
    EXPECT_NEAR(desc.m_rotBase, 3.1415927f, 1e-6f);
    EXPECT_NEAR(desc.m_rotOffset, -1.5707964f, 1e-6f);
    EXPECT_FLOAT_EQ(desc.m_shadowScale, 1.5f);
    EXPECT_TRUE(desc.m_sparse);
    // The classes read their own keys from the whole map.
    EXPECT_EQ(desc.m_keys.getString("leaf_anim"), "data/particles/leaffalling/01");
    EXPECT_EQ(errorLines(), 0) << fixtures::errorLog();
}

TEST(GameObjectDesc, missingKeysGiveTheirDefaults)
{
    fixtures::clearErrorLog();
    AGameObjectDesc desc;
    desc.parse("class=ARock\ncoll_type=kStatic\n", "rock.ohh");
    EXPECT_EQ(desc.m_className, "ARock");
    // Without a type key, the list kind is 0.
    EXPECT_EQ(desc.m_agot, 0);
    EXPECT_EQ(desc.m_graphics, "");
    EXPECT_EQ(desc.m_colors, "");
    EXPECT_EQ(desc.m_collision.kind, kStatic);
    EXPECT_EQ(desc.m_collision.radius, 0.0f);
    EXPECT_EQ(desc.m_collision.height, 0.0f);
    EXPECT_EQ(desc.m_collision.mass, 0.0f);   // not the 1.0 of a body made in code
    EXPECT_EQ(desc.m_collision.spring, 0.0f); // not the 10000 of a body made in code
    // Friction is the one collision value that defaults to 1 rather than 0.
    EXPECT_EQ(desc.m_collision.friction, 1.0f);
    EXPECT_EQ(desc.m_aabbRadius, 0.0f);
    EXPECT_EQ(desc.m_p1, 0);
    EXPECT_EQ(desc.m_p2, 0);
    EXPECT_EQ(desc.m_scale, 1.0f);
    EXPECT_EQ(desc.m_rotType, 0);
    EXPECT_EQ(desc.m_rotBase, 0.0f);
    EXPECT_EQ(desc.m_rotOffset, 0.0f);
    EXPECT_EQ(desc.m_shadowScale, 1.0f);
    EXPECT_FALSE(desc.m_sparse);
    EXPECT_EQ(errorLines(), 0) << fixtures::errorLog();
}

TEST(GameObjectDesc, collisionKindAndListKind)
{
    struct Case {
        const char* lines;
        int32_t kind;
        uint16_t agot;
        const char* logged; // the key the one logged line names; null when nothing is logged
    };
    // A known name maps to its number, and a number is taken as it is. A value that begins with
    // "k" but is not a known name gives -1 and logs nothing; the match is case-sensitive, as the
    // "kstatic" case shows. Anything else, an empty value, a missing key, or a number beyond 32
    // bits gives 0 and one logged line. A type value other than static or dynamic, including
    // "Dynamic" and an empty one, leaves the list kind at 0 without logging.
    const Case kCases[] = {
        {"coll_type=kTrigger\n", 128, 0, nullptr},
        {"coll_type=kMeta\ntype=static\n", 512, 0, nullptr},
        {"coll_type=2\ntype=dynamic\n", 2, 1, nullptr},
        {"coll_type=16\n", 16, 0, nullptr},
        {"coll_type=kWater\n", -1, 0, nullptr},     // begins with k: a kind name, unknown
        {"coll_type=kstatic\n", -1, 0, nullptr},
        {"coll_type=Dynamic\n", 0, 0, "coll_type"}, // not a kind name and not a number
        {"coll_type=\n", 0, 0, "coll_type"},        // empty
        {"p1=3\n", 0, 0, "coll_type"},              // missing
        {"coll_type=kMovable\ntype=Dynamic\n", 2, 0, nullptr},
        {"coll_type=kMovable\ntype=\n", 2, 0, nullptr},
        {"coll_type=99999999999\n", 0, 0, "coll_type"}, // beyond 32 bits
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        AGameObjectDesc desc;
        // Every case starts with a class line, so the only thing that can be logged is the kind
        // being tested.
        desc.parse(std::string("class=ABush\n") + c.lines, "kinds.ohh");
        EXPECT_EQ(static_cast<int32_t>(desc.m_collision.kind), c.kind) << c.lines;
        EXPECT_EQ(desc.m_agot, c.agot) << c.lines;
        if (c.logged == nullptr) {
            EXPECT_EQ(errorLines(), 0) << c.lines << fixtures::errorLog();
        } else {
            const std::string log = fixtures::errorLog();
            EXPECT_EQ(errorLines(), 1) << c.lines << log;
            // The one logged line must name both the key and the file it came from.
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.lines << log;
            EXPECT_NE(log.find("kinds.ohh"), std::string::npos) << c.lines << log;
        }
    }
}

TEST(GameObjectDesc, malformedNumbersKeepTheDefaultAndLogOneLine)
{
    struct Case {
        const char* line;
        const char* key;
    };
    // The values include trailing junk, empty values, words, overflow (1e999), nan and inf, hex
    // (0x10), a bare exponent and a lone minus. Every one is refused.
    const Case kCases[] = {
        {"coll_radius=12abc", "coll_radius"}, {"coll_height=", "coll_height"}, {"coll_mass=heavy", "coll_mass"},
        {"coll_spring=1e999", "coll_spring"}, {"coll_friction=nan", "coll_friction"},
        {"aabb_radius=inf", "aabb_radius"}, {"p1=x", "p1"}, {"p2=two", "p2"}, {"scale=0x10", "scale"},
        {"rot_type=north", "rot_type"}, {"rot_base=ninety", "rot_base"}, {"rot_offset=1.5e", "rot_offset"},
        {"shadow_scale=-", "shadow_scale"}, {"obj_sparse=yes", "obj_sparse"},
    };
    // A default-constructed descriptor supplies the expected values for the collision fields. The
    // other fields are compared with literal defaults.
    const AGameObjectDesc defaults;
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        AGameObjectDesc desc;
        // A valid coll_type is given, so the damaged key is the only source of a logged line.
        desc.parse(std::string("class=ABush\ncoll_type=kStaticSoft\n") + c.line + "\n", "damaged.ohh");
        const std::string log = fixtures::errorLog();
        EXPECT_EQ(errorLines(), 1) << c.line << log;
        EXPECT_NE(log.find(c.key), std::string::npos) << c.line << log;
        EXPECT_NE(log.find("damaged.ohh"), std::string::npos) << c.line << log;
        EXPECT_EQ(desc.m_collision.radius, defaults.m_collision.radius) << c.line;
        EXPECT_EQ(desc.m_collision.height, defaults.m_collision.height) << c.line;
        EXPECT_EQ(desc.m_collision.mass, defaults.m_collision.mass) << c.line;
        EXPECT_EQ(desc.m_collision.spring, defaults.m_collision.spring) << c.line;
        EXPECT_EQ(desc.m_collision.friction, 1.0f) << c.line;
        EXPECT_EQ(desc.m_aabbRadius, 0.0f) << c.line;
        EXPECT_EQ(desc.m_p1, 0) << c.line;
        EXPECT_EQ(desc.m_p2, 0) << c.line;
        EXPECT_EQ(desc.m_scale, 1.0f) << c.line;
        EXPECT_EQ(desc.m_rotType, 0) << c.line;
        EXPECT_EQ(desc.m_rotBase, 0.0f) << c.line;
        EXPECT_EQ(desc.m_rotOffset, 0.0f) << c.line;
        EXPECT_EQ(desc.m_shadowScale, 1.0f) << c.line;
        EXPECT_FALSE(desc.m_sparse) << c.line;
    }
}

TEST(GameObjectDesc, sparseOnlyForTheIntegerOne)
{
    struct Case {
        const char* value;
        bool sparse;
    };
    // Leading spaces are accepted, but only the value 1 turns sparse on; 0, 2 and -1 all leave it
    // off. This test does not check the log.
    const Case kCases[] = {{"1", true}, {" 1", true}, {"2", false}, {"0", false}, {"-1", false}};
    for (const Case& c : kCases) {
        AGameObjectDesc desc;
        desc.parse(std::string("class=ABush\ncoll_type=0\nobj_sparse=") + c.value + "\n", "sparse.ohh");
        EXPECT_EQ(desc.m_sparse, c.sparse) << c.value;
    }
}

TEST(GameObjectDesc, parsingAgainStartsFromTheDefaults)
{
    AGameObjectDesc desc;
    // The first parse sets values away from their defaults and adds an extra key. The second parse
    // must drop all of them.
    desc.parse("class=ABush\ncoll_type=kMovable\nscale=2\np1=4\nextra=1\n", "first.ohh");
    desc.parse("class=ARock\ncoll_type=kStatic\n", "second.ohh");
    EXPECT_EQ(desc.m_className, "ARock");
    EXPECT_EQ(desc.m_scale, 1.0f);
    EXPECT_EQ(desc.m_p1, 0);
    // A key missing from the map reads back as an empty string.
    EXPECT_EQ(desc.m_keys.getString("extra"), "");
    EXPECT_EQ(desc.m_path, "second.ohh");
}

TEST(GameObjectDesc, loadReadsTheFileAndRefusesWhatItCannotRead)
{
    const std::string folder = "desc_load_fixture";
    // The folder is removed first, so files left over from an earlier run cannot affect the
    // results.
    std::filesystem::remove_all(folder);
    fixtures::writeText(folder + "/rock.ohh", "class=ARock\ncoll_type=kStatic\ncoll_radius=40\n");
    // The run of '#' alone is kMaxObjectDescBytes long, so the whole file is over the limit even
    // though every line after the first two is a comment.
    fixtures::writeText(folder + "/huge.ohh",
        "class=ARock\ncoll_type=kStatic\n" + std::string(kMaxObjectDescBytes, '#') + "\n");
    // A directory with a descriptor's name, which load must refuse like a missing file.
    std::filesystem::create_directories(folder + "/folder.ohh");

    fixtures::clearErrorLog();
    AGameObjectDesc rock;
    EXPECT_TRUE(rock.load(folder + "/rock.ohh"));
    EXPECT_EQ(rock.m_className, "ARock");
    EXPECT_EQ(rock.m_path, folder + "/rock.ohh");
    EXPECT_FLOAT_EQ(rock.m_collision.radius, 40.0f);
    EXPECT_EQ(errorLines(), 0) << fixtures::errorLog();

    // A missing file, an oversized file and a directory are each refused. Each leaves the class
    // name empty and logs exactly one line, with this exact text and the full path.
    for (const char* name : {"missing.ohh", "huge.ohh", "folder.ohh"}) {
        fixtures::clearErrorLog();
        AGameObjectDesc desc;
        const std::string path = folder + "/" + name;
        EXPECT_FALSE(desc.load(path)) << name;
        EXPECT_EQ(desc.m_className, "") << name; // the registry refuses it for that
        EXPECT_EQ(fixtures::countInErrorLog("Couldn't load game object desc: " + path + "\n"), 1) << name;
        EXPECT_EQ(errorLines(), 1) << name << fixtures::errorLog();
    }
    std::filesystem::remove_all(folder);
}

TEST(GameObjectDesc, collisionKindNames)
{
    // Every name in the table must map back to its own kind.
    for (const ACollisionKindName& entry : kCollisionKindNames)
        EXPECT_EQ(findCollisionKind(entry.name), entry.kind) << entry.name;
    // findCollisionKind accepts only exact names. An empty string, a bare "k", the wrong case, a
    // trailing space, a name without the "k", and a number all give -1, although the descriptor
    // parser does accept numbers.
    for (const char* name : {"", "k", "kstatic", "kStatic ", "Static", "0"})
        EXPECT_EQ(findCollisionKind(name), -1) << name;
}
