// The storytellers' bodies over the data set's art: the body and size of each type,
// palette rows that follow the visual seed, the wolf lifting itself, the deer and
// the cat turning their heads to the avatar, tails that beat by the avatar's
// distance, and what each body does without an avatar.
#include "creatures/rhetor_visual.h"

#include "creatures/rhetor.h"
#include "creatures/rhetor_text_database.h"
#include "render/animation_group.h"
#include "render/shadow_mgr.h"
#include "scenery/support/portal_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// Each update in these tests advances a body by one sixtieth of a second, so five seconds is 300
// updates.
constexpr float kStep = 1.0f / 60.0f;
constexpr float kPi = 3.14159265f;
// Every storyteller stands at the origin, and avatarAt measures the avatar's distance and
// direction from this point.
const glm::vec2 kAt{0.0f, 0.0f};

// Keeps a shadow manager alive for the whole test. The storytellers, the avatar and the segment
// used below come from the SpecialScene base.
class BodyScene : public specialtest::SpecialScene {
public:
    XKServiceScope<XKShadowMgr> shadows; // before any storyteller, so its shadow groups load
    // The storytellers go while the shadow manager is still there.
    ~BodyScene() { segment.clear(); }

    // A storyteller of the type at kAt facing `facing`, its body made again with
    // the given visual seed.
    ARhetor* teller(int32_t type, float facing = 0.0f, uint32_t seed = 11u)
    {
        // make can fail and return null. teller then returns null too, so each test can stop on
        // ASSERT_NE before using it.
        ARhetor* made = make<ARhetor>("rhetor", kAt);
        if (made == nullptr)
            return nullptr;
        // Type, heading and seed are written before init(), which builds m_visual from them. The
        // scale, palette rows and starting frames the tests check all come from that body.
        made->m_storytellerType = type;
        made->m_heading = facing;
        made->m_visualSeed = seed;
        made->init();
        return made;
    }
    // The avatar at the distance from the storyteller, in the direction (radians).
    void avatarAt(float distance, float direction = 0.0f)
    {
        // Polar offset from kAt: a distance of 400 at direction pi/2 puts the avatar at about (0,
        // 400), to the left of a storyteller facing +x.
        avatar.place(kAt + distance * glm::vec2(std::cos(direction), std::sin(direction)));
    }
    void run(ARhetor& t, float seconds)
    {
        // The float counter gives about sixty updates per second. Rounding in the running sum can
        // add one more.
        for (float s = 0.0f; s < seconds; s += kStep)
            t.m_visual->update(kStep);
    }
};

// Casts the storyteller's body to the expected kind. A body of another kind records a test
// failure.
template <typename T>
T& bodyOf(ARhetor& teller)
{
    auto* body = dynamic_cast<T*>(teller.m_visual.get());
    EXPECT_NE(body, nullptr);
    return *body;
}

} // namespace

TEST(RhetorVisual, eachTypeHasItsBodyAtItsSize)
{
    struct Case {
        int32_t type;
        const char* kind;
        float scale;
    };
    // Types 32, 33 and 34 are larger wolf, deer and cat bodies. Type 7 expects the plain wolf at
    // scale 1.
    const Case kCases[] = {
        {1, "wolf", 1.0f}, {2, "deer", 1.0f}, {3, "cat", 1.0f}, {4, "rabbit", 1.0f},
        {32, "wolf", 1.5f}, {33, "deer", 1.5f}, {34, "cat", 1.75f}, {7, "wolf", 1.0f},
    };
    BodyScene scene;
    for (const Case& c : kCases) {
        ARhetor* t = scene.teller(c.type);
        ASSERT_NE(t, nullptr);
        // Copied into a std::string so the comparisons below compare text rather than the
        // addresses of literals.
        const std::string kind = c.kind;
        ARhetorVisual* body = t->m_visual.get();
        EXPECT_FLOAT_EQ(body->getScale(), c.scale) << c.type;
        EXPECT_EQ(body->getColor(), kRhetorTextColor);
        std::vector<const ARhetorBodyPart*> parts;
        if (kind == "wolf") {
            auto& wolf = bodyOf<ARhetorVisualWolf>(*t);
            parts = {&wolf.m_body, &wolf.m_tail};
            // The wolf's body has six frames. Frame 4 is the lifted pose checked in the wolf test.
            EXPECT_EQ(wolf.m_body.frameCount(), 6);
        } else if (kind == "deer") {
            auto& deer = bodyOf<ARhetorVisualDeer>(*t);
            parts = {&deer.m_body};
            // With the fifteen frames of the deer test, this is 15 / 2 - 1 = 6. That is the same
            // frame frameToward gives for an avatar straight ahead.
            EXPECT_EQ(deer.m_body.cursor.frame, deer.m_body.frameCount() / 2 - 1) << "it starts looking ahead";
        } else if (kind == "cat") {
            auto& cat = bodyOf<ARhetorVisualCat>(*t);
            parts = {&cat.m_head, &cat.m_body, &cat.m_tail};
            // The cat's head starts aligned with the storyteller's heading.
            EXPECT_FLOAT_EQ(cat.m_headAngle, t->m_heading);
        } else {
            auto& rabbit = bodyOf<ARhetorVisualRabbit>(*t);
            parts = {&rabbit.m_body, &rabbit.m_tail};
        }
        // Every part needs its animation group, shadow and palette. Its palette also needs at
        // least one colour per animation layer of the group.
        for (const ARhetorBodyPart* part : parts) {
            ASSERT_NE(part->animation.group, nullptr) << c.type;
            EXPECT_NE(part->animation.shadow, nullptr) << c.type;
            EXPECT_NE(part->palette.palette, nullptr) << c.type;
            EXPECT_GE(part->colorCount(), part->animation.group->getAnimationCount()) << c.type
                << ": a colour for every layer";
        }
    }
}

TEST(RhetorVisual, particleColoursComeFromTheBodyRow)
{
    BodyScene scene;
    // Wolf, cat and rabbit draw particle colours from the last three colours of their body row.
    // The deer draws from its whole body row, because first stays 0 for it.
    for (const int32_t type : {1, 2, 3, 4}) {
        ARhetor* t = scene.teller(type);
        ASSERT_NE(t, nullptr);
        const ARhetorBodyPart* row = nullptr;
        int32_t first = 0;
        if (type == 1)
            row = &bodyOf<ARhetorVisualWolf>(*t).m_body;
        else if (type == 2)
            row = &bodyOf<ARhetorVisualDeer>(*t).m_body;
        else if (type == 3)
            row = &bodyOf<ARhetorVisualCat>(*t).m_body;
        else
            row = &bodyOf<ARhetorVisualRabbit>(*t).m_body;
        if (type != 2)
            first = row->colorCount() - 3; // the last three
        std::set<uint32_t> expected;
        for (int32_t i = first; i < row->colorCount(); ++i)
            expected.insert(row->color(i).packed());
        std::set<uint32_t> seen;
        // Two hundred draws. Set equality checks two things: every expected colour appears, and no
        // colour outside the range is drawn.
        for (int i = 0; i < 200; ++i)
            seen.insert(t->m_visual->getRandomColor().packed());
        EXPECT_EQ(seen, expected) << type;
    }
}

TEST(RhetorVisual, theSameSeedGivesTheSameRows)
{
    BodyScene scene;
    const auto rowsOf = [](ARhetor& t) {
        auto& cat = bodyOf<ARhetorVisualCat>(t);
        return std::vector<uint32_t>{cat.m_head.palette.row, cat.m_body.palette.row, cat.m_tail.palette.row};
    };
    // Same seed, different heading: the palette rows must not depend on the facing.
    ARhetor* a = scene.teller(kRhetorTypeCat, 0.0f, 1234u);
    ARhetor* b = scene.teller(kRhetorTypeCat, 1.0f, 1234u);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(rowsOf(*a), rowsOf(*b));
    std::set<std::vector<uint32_t>> others;
    // Thirty-nine seeds must give at least two different row triples.
    for (uint32_t seed = 1; seed < 40; ++seed)
        others.insert(rowsOf(*scene.teller(kRhetorTypeCat, 0.0f, seed)));
    EXPECT_GT(others.size(), 1u) << "the seed chooses the rows";
}

TEST(RhetorVisual, theWolfLiftsItselfToFrameFourWhileTheAvatarIsNear)
{
    BodyScene scene;
    ARhetor* t = scene.teller(kRhetorTypeWolf);
    ASSERT_NE(t, nullptr);
    auto& wolf = bodyOf<ARhetorVisualWolf>(*t);
    // At 300 the avatar is near enough for the wolf to lift itself.
    scene.avatarAt(300.0f);
    uint16_t highest = 0;
    // Five seconds of updates. highest keeps the top frame reached, so the wolf must reach frame
    // 4, never pass it, and still hold it at the end.
    for (int i = 0; i < 300; ++i) {
        wolf.update(kStep);
        highest = std::max(highest, wolf.m_body.cursor.frame);
    }
    EXPECT_EQ(highest, 4);
    EXPECT_EQ(wolf.m_body.cursor.frame, 4);
    // At 650 the avatar counts as far, and within three seconds the wolf is back at frame 0.
    scene.avatarAt(650.0f);
    scene.run(*t, 3.0f);
    EXPECT_EQ(wolf.m_body.cursor.frame, 0);
}

TEST(RhetorVisual, tailsBeatByTheAvatarsDistance)
{
    // At 800 the cat's and the rabbit's tails beat, the wolf's (750) does not.
    struct Case {
        int32_t type;
        float distance;
        bool beats;
    };
    const Case kCases[] = {
        {kRhetorTypeWolf, 800.0f, false}, {kRhetorTypeWolf, 700.0f, true},
        {kRhetorTypeCat, 800.0f, true}, {kRhetorTypeCat, 900.0f, false},
        {kRhetorTypeRabbit, 800.0f, true}, {kRhetorTypeRabbit, 900.0f, false},
    };
    for (const Case& c : kCases) {
        BodyScene scene;
        ARhetor* t = scene.teller(c.type);
        ASSERT_NE(t, nullptr);
        // Direction 2 radians only sets where the avatar stands. The distance decides each case.
        scene.avatarAt(c.distance, 2.0f);
        const XKAnimationCursor* tail = c.type == kRhetorTypeWolf ? &bodyOf<ARhetorVisualWolf>(*t).m_tail.cursor
            : c.type == kRhetorTypeCat                           ? &bodyOf<ARhetorVisualCat>(*t).m_tail.cursor
                                                                 : &bodyOf<ARhetorVisualRabbit>(*t).m_tail.cursor;
        bool moved = false;
        // Five seconds of updates. Any nonzero tail frame during them counts as a beat.
        for (int i = 0; i < 60 * 5; ++i) {
            t->m_visual->update(kStep);
            moved = moved || tail->frame != 0;
        }
        EXPECT_EQ(moved, c.beats) << c.type << " at " << c.distance;
    }
}

TEST(RhetorVisual, theDeerLooksTowardTheAvatarWhenItIsNear)
{
    // Facing +x; the frame for a direction is (turn x 7 / 2.670354) + 6, truncated,
    // held within the 15 frames.
    struct Case {
        float direction; // of the avatar, radians
        uint32_t frame;
    };
    // Worked cases: pi/2 gives 1.5708 x 7 / 2.670354 = 4.12, plus 6 is 10.12, truncated to 10.
    // -3.0 gives -7.86 + 6 = -1.86, held at 0. 3.1 gives 14.13, so frame 14.
    const Case kCases[] = {{0.0f, 6}, {kPi * 0.5f, 10}, {-kPi * 0.5f, 1}, {3.1f, 14}, {-3.0f, 0}, {0.4f, 7}};
    for (const Case& c : kCases) {
        BodyScene scene;
        ARhetor* t = scene.teller(kRhetorTypeDeer);
        ASSERT_NE(t, nullptr);
        auto& deer = bodyOf<ARhetorVisualDeer>(*t);
        scene.avatarAt(400.0f, c.direction);
        // frameToward gives the target frame straight from the avatar's position. The updates that
        // follow must then move the body to that frame.
        EXPECT_EQ(deer.frameToward(glm::vec2(scene.avatar.m_position)), c.frame) << c.direction;
        // Zeroed so the deer's turn can begin within the two seconds of updates.
        deer.m_turnPause = 0.0f;
        // Up to 120 updates, stopping as soon as the deer reaches its target frame.
        for (int i = 0; i < 60 * 2 && deer.m_body.cursor.frame != c.frame; ++i)
            deer.update(kStep);
        EXPECT_EQ(deer.m_body.cursor.frame, c.frame) << c.direction;
    }
}

TEST(RhetorVisual, theCatTurnsItsHeadWithinItsReach)
{
    struct Case {
        float direction; // of the avatar from the facing
        float angle;     // where the head settles, from the facing
    };
    // To the left the head reaches the full quarter turn. To the right it stops near -0.157, and
    // for an avatar 3.0 radians round it stops near 2.199.
    const Case kCases[] = {{kPi * 0.5f, kPi * 0.5f}, {-kPi * 0.5f, -0.15707964f}, {3.0f, 2.1991148f}};
    for (const Case& c : kCases) {
        BodyScene scene;
        // The storyteller faces 0.3 and the avatar sits at 0.3 plus the case's direction.
        // Directions and settled angles are therefore both measured from the facing.
        ARhetor* t = scene.teller(kRhetorTypeCat, 0.3f);
        ASSERT_NE(t, nullptr);
        auto& cat = bodyOf<ARhetorVisualCat>(*t);
        scene.avatarAt(500.0f, 0.3f + c.direction);
        // Four seconds to settle. The head's angle relative to the facing must then be within 0.02
        // of the case.
        scene.run(*t, 4.0f);
        EXPECT_NEAR(cat.m_headAngle - 0.3f, c.angle, 0.02f) << c.direction;
    }
}

TEST(RhetorVisual, withoutAnAvatarEveryBodyRests)
{
    BodyScene scene;
    ARhetor* wolf = scene.teller(kRhetorTypeWolf);
    ARhetor* cat = scene.teller(kRhetorTypeCat, 0.5f);
    ARhetor* deer = scene.teller(kRhetorTypeDeer);
    ASSERT_TRUE(wolf != nullptr && cat != nullptr && deer != nullptr);
    auto& wolfBody = bodyOf<ARhetorVisualWolf>(*wolf);
    auto& catBody = bodyOf<ARhetorVisualCat>(*cat);
    auto& deerBody = bodyOf<ARhetorVisualDeer>(*deer);
    // The avatar comes near first, so the wolf is lifted and beating its tail before the avatar
    // goes away.
    scene.avatarAt(300.0f);
    // Up to eight seconds, stopping once the wolf is lifted and its tail beat is playing at the
    // same time.
    for (int i = 0; i < 60 * 8 && !(wolfBody.m_tailBeat.playing && wolfBody.m_body.cursor.frame > 0); ++i)
        wolfBody.update(kStep); // the wolf lifts and its tail starts a beat
    ASSERT_GT(wolfBody.m_body.cursor.frame, 0);
    ASSERT_TRUE(wolfBody.m_tailBeat.playing);
    // The deer is put on frame 3 with no turn pause, so any turn it made would show once the
    // avatar is gone.
    deerBody.m_body.cursor.frame = 3;
    deerBody.m_turnPause = 0.0f;

    // With a null avatar pointer the bodies update with no avatar at all. The pointer is put back
    // before the scene is destroyed.
    scene.segment.m_avatar = nullptr;
    scene.run(*wolf, 6.0f);
    scene.run(*cat, 6.0f);
    scene.run(*deer, 6.0f);
    EXPECT_EQ(wolfBody.m_body.cursor.frame, 0) << "the wolf sits back";
    EXPECT_FALSE(wolfBody.m_tailBeat.playing) << "the beat ends";
    EXPECT_EQ(wolfBody.m_tail.cursor.frame, 0);
    // The cat's head stays at its facing of 0.5, and its tail does not beat.
    EXPECT_FLOAT_EQ(catBody.m_headAngle, 0.5f) << "the cat's head stays";
    EXPECT_FALSE(catBody.m_tailBeat.playing);
    EXPECT_EQ(deerBody.m_body.cursor.frame, 3) << "the deer keeps its frame";
    scene.segment.m_avatar = &scene.avatar;
}
