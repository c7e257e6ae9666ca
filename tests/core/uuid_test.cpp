// UUID text: the 36-character lower-case version-4 form, and fresh values.
#include "core/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(Uuid, hasVersion4LowerCaseForm)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = "stale text";
        makeUuidString(id);
        ASSERT_EQ(id.size(), 36u) << id;
        EXPECT_TRUE(isUuidString(id)) << id;
        EXPECT_EQ(id[14], '4') << id; // version
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id; // RFC 4122 variant
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u); // 122 random bits: no repeats
}

TEST(Uuid, recognisesOnlyTheCanonicalForm)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case kCases[] = {
        {"1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b", true},
        {"1B4E28BA-2FA1-4D3B-A3F5-EF19B5A7633B", false}, // upper case
        {"1b4e28ba2fa14d3ba3f5ef19b5a7633b", false},     // no hyphens
        {"1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633", false},  // 35 characters
        {"1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633g", false}, // not hexadecimal
        {"1b4e28ba-2fa14-d3b-a3f5-ef19b5a7633b", false}, // hyphen misplaced
        {"", false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(isUuidString(c.text), c.valid) << c.text;
}
