// The avatar with other objects: its message and request protocol as one table,
// then the partnerships the protocol starts (riding and dismounting, jumps from
// objects and sheep, followers up to twelve, commanded pattern nodes).
#include "avatar_test_rig.h"

#include "render/animation_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using avatartest::Animal;
using avatartest::kDt;
using avatartest::kGround;
using avatartest::Rig;
using avatartest::Thing;

namespace {

// The objects a protocol case works with, made in every room the same way.
struct Cast {
    // The deer is the mount in every riding row. Once "130 mounts" succeeds, its retain count must
    // read 2, so any change to how the rig starts its objects shows up there first.
    Animal* deer;    // type 1126, a creature 60 units ahead
    Thing* pyramid;  // type 2050: its sit protects the avatar
    Thing* slope;    // not a one-way slope: the slide falls back to walking
    Animal* rabbit;  // type 1127
};

// Builds the same four objects at the same positions in the given rig. Each table row calls it on
// a fresh Rig, so the positions, retain counts and message counts a row checks never carry over
// from an earlier row.
Cast makeCast(Rig& rig)
{
    Cast cast;
    cast.deer = rig.add(new Animal(1126, {60.0f, 0.0f, kGround}));
    // The sit from this type sets the avatar's harm protection. The "32 ignored after a pyramid's
    // sit" row relies on that to stay in kAvatarSit after a knock-down message.
    cast.pyramid = rig.add(new Thing(2050, {-300.0f, 300.0f, kGround}, 40.0f));
    // Type 4204 with radius 40 is the sender of the 517 rows. Those rows expect a plain walk, or
    // no change while falling, rather than a slide.
    cast.slope = rig.add(new Thing(4204, {0.0f, -400.0f, kGround}, 40.0f));
    // The 202 row compares m_liftTarget with exactly (-80, 0), so moving the rabbit means changing
    // that row too.
    cast.rabbit = rig.add(new Animal(1127, {-80.0f, 0.0f, kGround}));
    return cast;
}

using Prepare = std::function<void(Rig&, Cast&)>;
using Check = std::function<bool(Rig&, Cast&)>;

// Leaves the rig as built. Rows that use it read the avatar's starting state as kAvatarIdle.
void none(Rig&, Cast&) {}

} // namespace

// Every row runs in its own Rig and Cast. It first prepares the avatar, then delivers one code. A
// message goes through rig.send with the row's sender and value. A request goes through
// avatar.request, and its boolean answer is compared. Last, the row's effect predicate is
// evaluated on the resulting state.
TEST(AvatarProtocol, messagesAndRequestsAsOneTable)
{
    // A row holds both kinds of delivery. value matters only for messages and answer only for
    // requests; each field is ignored by the other kind.
    struct Case {
        const char* label;
        Prepare prepare;
        bool request;                // a request (answer checked) or a message
        int32_t code;
        // The sender is a function of the Cast and not a pointer. The objects exist only after
        // makeCast has run for that row's rig.
        std::function<AGameObject*(Cast&)> sender;
        // The value is carried by messages only. For example, 200 stores it as m_sitLimit, 33 as
        // m_exposureInput, and 202 as m_targetHeading.
        float value;
        bool answer;                 // requests only
        Check effect;
    };
    // Covers the branches with no sender. With it, 33 records killer class 0, and 161 drops every
    // commanded object instead of one.
    auto noSender = [](Cast&) -> AGameObject* { return nullptr; };
    auto deer = [](Cast& c) -> AGameObject* { return c.deer; };
    auto rabbit = [](Cast& c) -> AGameObject* { return c.rabbit; };
    auto pyramid = [](Cast& c) -> AGameObject* { return c.pyramid; };
    auto slope = [](Cast& c) -> AGameObject* { return c.slope; };
    // Builds an effect that checks m_state alone. Rows using it make no claim about mounts,
    // followers or cooldowns.
    auto state = [](int32_t s) { return [s](Rig& r, Cast&) { return r.avatar.m_state == s; }; };
    // Messages come first, grouped by topic, and requests come last. Each group closes with an
    // unknown code, which must leave the avatar idle or be refused.
    const Case kCases[] = {
        // Harm and death.
        {"32 knocks down", none, false, 32, deer, 0, false, state(kAvatarFalling)},
        {"32 ignored while held", [](Rig& r, Cast&) { r.avatar.setState(kAvatarHold); }, false, 32, deer, 0, false,
            state(kAvatarHold)},
        {"32 ignored after a pyramid's sit",
            [](Rig& r, Cast& c) { r.send(r.avatar, 200, c.pyramid, 3.0f); }, false, 32, deer, 0, false,
            state(kAvatarSit)},
        {"38 ignores the protection", [](Rig& r, Cast&) { r.avatar.setState(kAvatarHold); }, false, 38, deer, 0,
            false, [](Rig& r, Cast&) { return r.avatar.m_state == kAvatarFalling && !r.avatar.m_seated; }},
        {"33 adds harm and names the killer", none, false, 33, rabbit, 0.5f, false,
            [](Rig& r, Cast& c) {
                // The exposure input equals the value exactly, 0.5 from a fresh rig. The killer
                // class is copied from the sender's m_classId.
                return r.avatar.m_exposureInput == 0.5f && r.avatar.m_killerClass == c.rabbit->m_classId;
            }},
        {"33 without sender: killer 0", none, false, 33, noSender, 0.5f, false,
            [](Rig& r, Cast&) { return r.avatar.m_killerClass == 0 && r.avatar.m_exposureInput == 0.5f; }},
        // Tutorial, hold and release.
        {"64 notes an interaction", [](Rig& r, Cast&) { r.avatar.m_tutorialTracking = true; }, false, 64, noSender,
            0, false, [](Rig& r, Cast&) { return r.avatar.m_tutorialActions == 1 && r.avatar.m_tutorialActed; }},
        {"64 counts nothing untracked", none, false, 64, noSender, 0, false,
            [](Rig& r, Cast&) { return r.avatar.m_tutorialActions == 0; }},
        {"70 holds", none, false, 70, noSender, 0, false,
            [](Rig& r, Cast&) { return r.avatar.m_state == kAvatarHold && r.avatar.m_protectedFromHarm; }},
        {"70 not while falling", [](Rig& r, Cast&) { r.avatar.setState(kAvatarFalling); }, false, 70, noSender, 0,
            false, state(kAvatarFalling)},
        {"71 walks", [](Rig& r, Cast&) { r.avatar.setState(kAvatarHold); }, false, 71, noSender, 0, false,
            state(kAvatarWalk)},
        // Mount messages.
        {"132 outside riding changes nothing", none, false, 132, deer, 0, false, state(kAvatarIdle)},
        {"133 in riding: mount jump",
            [](Rig& r, Cast& c) { r.avatar.request(c.deer, 130); r.avatar.setState(kAvatarRiding); }, false, 133,
            deer, 0, false, state(kAvatarMountJump)},
        {"133 outside riding: nothing", none, false, 133, deer, 0, false, state(kAvatarIdle)},
        {"220 dismounts a rider",
            [](Rig& r, Cast& c) { r.avatar.request(c.deer, 130); r.avatar.setState(kAvatarRiding); }, false, 220,
            noSender, 0, false, [](Rig& r, Cast& c) { return r.avatar.m_mount == nullptr && c.deer->count(132) == 1; }},
        {"245 at once after mounting: nothing", [](Rig& r, Cast& c) { r.avatar.request(c.deer, 130); }, false, 245,
            noSender, 0, false, [](Rig& r, Cast&) { return r.avatar.m_mount != nullptr; }},
        {"245 after more than a second: dismounts",
            [](Rig& r, Cast& c) { r.avatar.request(c.deer, 130); r.avatar.m_stateTime = 1.1f; }, false, 245,
            noSender, 0, false, [](Rig& r, Cast&) { return r.avatar.m_mount == nullptr; }},
        // Cooldowns and followers.
        {"143 starts a quarter-second cooldown", none, false, 143, noSender, 0, false,
            [](Rig& r, Cast&) { return r.avatar.m_requestCooldown == 0.25f; }},
        {"140 from a stranger changes nothing",
            [](Rig& r, Cast& c) { r.avatar.request(c.rabbit, 141); }, false, 140, deer, 0, false,
            [](Rig& r, Cast&) { return r.avatar.getFollowerCount() == 1; }},
        {"140 from a follower lets it go",
            [](Rig& r, Cast& c) { r.avatar.request(c.rabbit, 141); }, false, 140, rabbit, 0, false,
            [](Rig& r, Cast& c) { return r.avatar.getFollowerCount() == 0 && c.rabbit->getRetainCount() == 1; }},
        {"145 releases the followers", [](Rig& r, Cast& c) { r.avatar.request(c.rabbit, 141); }, false, 145,
            noSender, 0, false,
            [](Rig& r, Cast& c) { return r.avatar.getFollowerCount() == 0 && c.rabbit->count(140) == 1; }},
        {"150 gathers the followers near", [](Rig& r, Cast& c) { r.avatar.request(c.rabbit, 141); }, false, 150,
            noSender, 0, false,
            [](Rig& r, Cast& c) {
                // The distance is measured in the ground plane only. 150 must leave the rabbit 30
                // units from the avatar, within 0.01, and send it 150 once.
                const float d = std::hypot(c.rabbit->m_position.x - r.avatar.m_position.x,
                    c.rabbit->m_position.y - r.avatar.m_position.y);
                // Both conditions are needed. The count shows the follower was told, and the
                // distance shows the avatar placed it.
                return c.rabbit->count(150) == 1 && std::fabs(d - 30.0f) < 0.01f;
            }},
        {"149 moves the other followers", [](Rig& r, Cast& c) { r.avatar.request(c.rabbit, 141); }, false, 149,
            deer, 0, false, [](Rig&, Cast& c) { return c.rabbit->count(149) == 1; }},
        {"149 from the follower itself skips it", [](Rig& r, Cast& c) { r.avatar.request(c.rabbit, 141); }, false,
            149, rabbit, 0, false, [](Rig&, Cast& c) { return c.rabbit->count(149) == 0; }},
        // Commanded objects.
        {"160 joins the commanded", none, false, 160, deer, 0, false,
            [](Rig& r, Cast&) { return r.avatar.m_commandedObjects.size() == 1 && r.avatar.m_requestCooldown == 0.5f; }},
        {"161 without sender drops them all",
            [](Rig& r, Cast& c) { r.send(r.avatar, 160, c.deer); r.send(r.avatar, 160, c.rabbit); }, false, 161,
            noSender, 0, false, [](Rig& r, Cast&) { return r.avatar.m_commandedObjects.empty(); }},
        {"161 from one drops it alone",
            [](Rig& r, Cast& c) { r.send(r.avatar, 160, c.deer); r.send(r.avatar, 160, c.rabbit); }, false, 161,
            deer, 0, false,
            [](Rig& r, Cast& c) {
                // With deer and rabbit commanded, a 161 from the deer leaves the rabbit as the
                // only entry.
                return r.avatar.m_commandedObjects.size() == 1 && r.avatar.m_commandedObjects[0] == c.rabbit;
            }},
        {"1025 sends 1024 to the commanded", [](Rig& r, Cast& c) { r.send(r.avatar, 160, c.deer); }, false, 1025,
            noSender, 0, false,
            [](Rig& r, Cast& c) { return r.avatar.m_commandedObjects.empty() && c.deer->count(1024) == 1; }},
        // Sit, stand, lift.
        {"200 sits with the value as limit", none, false, 200, deer, 4.5f, false,
            [](Rig& r, Cast&) {
                // The sender is the deer, 60 units ahead, and the check expects a target heading
                // of zero. A sit from an ordinary sender leaves the harm protection off.
                return r.avatar.m_state == kAvatarSit && r.avatar.m_seated && r.avatar.m_sitLimit == 4.5f &&
                    std::fabs(r.avatar.m_targetHeading) < 1e-5f && !r.avatar.m_protectedFromHarm;
            }},
        {"200 from a pyramid protects", none, false, 200, pyramid, 1.0f, false,
            [](Rig& r, Cast&) { return r.avatar.m_protectedFromHarm; }},
        {"200 not while mounting", [](Rig& r, Cast& c) { r.avatar.request(c.deer, 130); }, false, 200, deer, 1.0f,
            false, state(kAvatarMounting)},
        {"201 stands a sitter up", [](Rig& r, Cast&) { r.avatar.setState(kAvatarSit); }, false, 201, rabbit, 0,
            false, state(kAvatarStandUp)},
        {"201 ignored standing", none, false, 201, rabbit, 0, false, state(kAvatarIdle)},
        {"202 lifts towards the sender", none, false, 202, rabbit, 0.7f, false,
            [](Rig& r, Cast& c) {
                // The lift aims at the sender's ground position, here (-80, 0). The message value
                // 0.7 becomes the target heading unchanged, and the sender is kept as
                // m_liftSource.
                return r.avatar.m_state == kAvatarLifted && r.avatar.m_liftTarget == glm::vec2(-80.0f, 0.0f) &&
                    r.avatar.m_liftSource == c.rabbit && r.avatar.m_targetHeading == 0.7f;
            }},
        // Energy and charges.
        {"512 dashes", none, false, 512, noSender, 0, false, state(kAvatarDash)},
        {"513 arms three charges", none, false, 513, noSender, 0, false,
            [](Rig& r, Cast&) {
                // 513 arms exactly three charges, records 513 as their kind, and starts one local
                // particle effect.
                return r.avatar.m_chargeCount == 3 && r.avatar.m_chargeKind == 513 &&
                    r.avatar.m_localParticles.getActiveCount() == 1;
            }},
        {"514 raises the ceiling", none, false, 514, noSender, 0, false,
            [](Rig& r, Cast&) {
                // From a fresh rig, one 514 leaves the stamina ceiling at 1.2, refills stamina to
                // it, and sets the boost to 400. The ceiling is compared with a tolerance because
                // it is a float sum.
                return std::fabs(r.avatar.m_maxStamina - 1.2f) < 1e-5f && r.avatar.m_stamina == r.avatar.m_maxStamina &&
                    r.avatar.m_speedBoost == 400.0f;
            }},
        {"514 stops at five", [](Rig& r, Cast&) { r.avatar.m_maxStamina = 4.9f; }, false, 514, noSender, 0, false,
            [](Rig& r, Cast&) { return r.avatar.m_maxStamina == 5.0f; }},
        {"516 gives stamina and boost",
            [](Rig& r, Cast&) { r.avatar.m_stamina = 0.2f; r.avatar.m_speedBoost = 300.0f; }, false, 516, noSender,
            0, false,
            [](Rig& r, Cast&) {
                // Starting from stamina 0.2 and boost 300, one 516 gives 0.7 and 500, that is +0.5
                // stamina and +200 boost.
                return std::fabs(r.avatar.m_stamina - 0.7f) < 1e-5f && r.avatar.m_speedBoost == 500.0f;
            }},
        {"517 from something that is no slope: walks", none, false, 517, slope, 0, false, state(kAvatarWalk)},
        {"517 not while falling", [](Rig& r, Cast&) { r.avatar.setState(kAvatarFalling); }, false, 517, slope, 0,
            false, state(kAvatarFalling)},
        {"1024 lets the mount go and drops the charges",
            [](Rig& r, Cast& c) { r.avatar.request(c.deer, 130); r.send(r.avatar, 513, nullptr); }, false, 1024,
            noSender, 0, false,
            [](Rig& r, Cast& c) {
                // One 1024 does three things. The mount gets 132 and also has 1024 passed on, and
                // the three charges armed in the prepare step drop to zero.
                return r.avatar.m_mount == nullptr && c.deer->count(132) == 1 && c.deer->count(1024) == 1 &&
                    r.avatar.m_chargeCount == 0;
            }},
        {"an unknown message changes nothing", none, false, 9999, deer, 0, false, state(kAvatarIdle)},
        // Requests.
        {"130 mounts", none, true, 130, deer, 0, true,
            [](Rig& r, Cast& c) {
                // An accepted mount sets the state and mount pointer. It retains the deer a second
                // time, so its count goes from 1 to 2, and starts a 0.8 second cooldown.
                return r.avatar.m_state == kAvatarMounting && r.avatar.m_mount == c.deer &&
                    c.deer->getRetainCount() == 2 && r.avatar.m_requestCooldown == 0.8f;
            }},
        {"130 refused in the cooldown", [](Rig& r, Cast&) { r.avatar.m_requestCooldown = 0.1f; }, true, 130, deer, 0,
            false, state(kAvatarIdle)},
        {"130 refused while falling", [](Rig& r, Cast&) { r.avatar.setState(kAvatarFalling); }, true, 130, deer, 0,
            false, state(kAvatarFalling)},
        // The cooldown refuses a mount before the commanded objects count a refusal;
        // a falling avatar refuses it only after they counted one.
        {"130 in the cooldown counts no commanding refusal", [](Rig& r, Cast& c) { r.send(r.avatar, 160, c.rabbit); },
            true, 130, deer, 0, false, [](Rig& r, Cast&) { return r.avatar.m_commandFailures == 0; }},
        {"130 while falling counts a commanding refusal",
            [](Rig& r, Cast& c) { r.send(r.avatar, 160, c.rabbit); r.avatar.m_requestCooldown = 0.0f;
                // The 160 in this prepare step starts a 0.5 cooldown, as the "160 joins" row
                // shows. Clearing it makes the falling state the only remaining reason to refuse.
                r.avatar.setState(kAvatarFalling); },
            true, 130, deer, 0, false,
            [](Rig& r, Cast&) { return r.avatar.m_commandFailures == 1 && r.avatar.m_state == kAvatarFalling; }},
        {"130 while riding swaps the mount",
            [](Rig& r, Cast& c) { r.avatar.request(c.rabbit, 130); r.avatar.setState(kAvatarRiding);
                // The rabbit is mounted and forced into riding, and that mount's 0.8 cooldown is
                // cleared. The deer's request is therefore judged on the riding state alone, and
                // the old mount must receive 132.
                r.avatar.m_requestCooldown = 0.0f; },
            true, 130, deer, 0, true,
            [](Rig& r, Cast& c) { return r.avatar.m_mount == c.deer && c.rabbit->count(132) == 1; }},
        {"141 takes a pet", none, true, 141, rabbit, 0, true,
            [](Rig& r, Cast& c) {
                // An accepted pet joins the followers, sets the greeting state, and starts a 0.5
                // cooldown.
                return r.avatar.isFollower(c.rabbit) && r.avatar.m_state == kAvatarGreet &&
                    r.avatar.m_requestCooldown == 0.5f;
            }},
        {"141 refused in the cooldown", [](Rig& r, Cast&) { r.send(r.avatar, 143, nullptr); }, true, 141, rabbit, 0,
            false, [](Rig& r, Cast&) { return r.avatar.getFollowerCount() == 0; }},
        {"141 refused while commanding", [](Rig& r, Cast& c) { r.send(r.avatar, 160, c.deer); r.avatar.m_requestCooldown = 0.0f; },
            true, 141, rabbit, 0, false, [](Rig& r, Cast&) { return r.avatar.m_commandFailures == 1; }},
        // A pet's request counts the commanded objects' refusal before the cooldown.
        {"141 in the cooldown counts a commanding refusal", [](Rig& r, Cast& c) { r.send(r.avatar, 160, c.deer); },
            true, 141, rabbit, 0, false, [](Rig& r, Cast&) { return r.avatar.m_commandFailures == 1; }},
        {"143 answers yes without cooldown", none, true, 143, deer, 0, true, state(kAvatarIdle)},
        {"143 answers no in its own cooldown", [](Rig& r, Cast&) { r.send(r.avatar, 143, nullptr); }, true, 143,
            deer, 0, false, state(kAvatarIdle)},
        {"an unknown request is refused", none, true, 4242, deer, 0, false, state(kAvatarIdle)},
    };
    // Each row builds its rig and cast inside the loop body, so destruction at the end of the
    // iteration clears everything before the next row.
    for (const Case& c : kCases) {
        Rig rig;
        Cast cast = makeCast(rig);
        // Prepare runs after makeCast so its lambdas can use the cast's objects, for example
        // requesting the rabbit as a pet first.
        c.prepare(rig, cast);
        // Resolved after prepare, against this row's cast.
        AGameObject* sender = c.sender(cast);
        if (c.request) {
            EXPECT_EQ(rig.avatar.request(sender, c.code), c.answer) << c.label;
        } else {
            rig.send(rig.avatar, c.code, sender, c.value);
        }
        // The effect is checked for messages and requests alike. A refused request must still
        // leave the stated state behind.
        EXPECT_TRUE(c.effect(rig, cast)) << c.label;
    }
}

// With the deer commanded by 160, the first four pet requests are refused even though the cooldown
// is cleared each time. The fifth is accepted, tells the deer 6 once, and empties the commanded
// list.
TEST(AvatarProtocol, commandedObjectsRefuseFourRequestsThenLetGo)
{
    Rig rig;
    Cast cast = makeCast(rig);
    rig.send(rig.avatar, 160, cast.deer);
    for (int32_t i = 1; i <= 4; ++i) {
        // Clearing the cooldown before each attempt isolates the commanding refusal as the only
        // reason to say no.
        rig.avatar.m_requestCooldown = 0.0f;
        EXPECT_FALSE(rig.avatar.request(cast.rabbit, 141)) << i;
    }
    // The deer is told nothing while the refusals are still being counted.
    EXPECT_EQ(cast.deer->count(6), 0);
    rig.avatar.m_requestCooldown = 0.0f;
    EXPECT_TRUE(rig.avatar.request(cast.rabbit, 141)) << "the fifth goes through";
    EXPECT_EQ(cast.deer->count(6), 1);
    EXPECT_TRUE(rig.avatar.m_commandedObjects.empty());
}

// An animal that answers the touch as deer and rabbits do: it asks the toucher at
// once (to be ridden, to be taken as a pet) and keeps the answer.
class Asker : public Animal {
public:
    // Radius 15 and kMovable make it touchable and passable like a real animal. asks is the code
    // requested back from the toucher: 130 to be ridden, 141 to be a pet.
    Asker(uint16_t typeId, glm::vec2 at, int32_t asks) : Animal(typeId, {at.x, at.y, kGround}, 15.0f, kMovable), asks(asks)
    {
    }
    // The base handler runs first so count(4) still records the touch. Only message 4 with a known
    // sender triggers the request back.
    void onMessage(int32_t code) override
    {
        Animal::onMessage(code);
        // Without a segment, no sender is available, and the animal makes no request.
        AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
        if (code == 4 && sender != nullptr)
            granted = sender->request(this, asks);
    }
    int32_t asks;
    bool granted = false;
};

// Each layout runs twice, with the deer added before and then after the rabbit. This shows the
// choice follows facing and distance, not the order of insertion.
TEST(AvatarProtocol, theTouchTakesWhatTheAvatarFacesAndStandsNearest)
{
    // The avatar faces east. Every animal within reach is touched; the first to ask
    // is the one in front of the avatar nearest to it, and the request cooldown its
    // answer starts refuses the others.
    struct Case {
        const char* what;
        glm::vec2 deer;   // asks to be ridden
        glm::vec2 rabbit; // asks to be a pet
        bool mounts;
    };
    const Case kCases[] = {
        {"a rabbit beside in front, a deer farther on", {140.0f, -30.0f}, {45.0f, 20.0f}, false},
        {"a deer beside in front, a rabbit farther on", {50.0f, 20.0f}, {130.0f, -30.0f}, true},
        {"a deer in front, a rabbit nearer behind", {120.0f, 0.0f}, {-40.0f, 10.0f}, true},
        {"a rabbit in front, a deer nearer behind", {-50.0f, 10.0f}, {120.0f, 0.0f}, false},
    };
    for (const Case& c : kCases) {
        for (const bool deerFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (deerFirst ? ", the deer placed first" : ", the rabbit placed first"));
            Rig rig(false);
            Asker* deer = nullptr;
            Asker* rabbit = nullptr;
            if (deerFirst)
                deer = rig.add(new Asker(1126, c.deer, 130));
            rabbit = rig.add(new Asker(1127, c.rabbit, 141));
            if (!deerFirst)
                deer = rig.add(new Asker(1126, c.deer, 130));
            // One press and one frame produce the touch. Both animals must then have received
            // message 4 exactly once.
            rig.avatar.m_actionPresses = 1;
            rig.run(1);
            EXPECT_EQ(deer->count(4), 1);
            EXPECT_EQ(rabbit->count(4), 1) << "everything within reach is touched";
            // Exactly one request is granted per layout; the other is refused by the cooldown the
            // first answer started.
            EXPECT_EQ(deer->granted, c.mounts);
            EXPECT_EQ(rabbit->granted, !c.mounts);
            EXPECT_EQ(rig.avatar.m_mount, c.mounts ? deer : nullptr);
            EXPECT_EQ(rig.avatar.isFollower(rabbit), !c.mounts);
        }
    }
}

// [SECTION] Riding

TEST(AvatarRiding, mountRideAndDismountByTheButton)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    // Heading 0 with radius 15 and kMovable. The later checks on the saddle position and
    // canPassMovable depend on the deer being movable.
    auto* deer = rig.add(new Animal(1126, {90.0f, 10.0f, kGround}, 15.0f, kMovable));
    deer->m_heading = 0.0f;
    // The request answers yes and starts mounting. The loop then allows up to 120 frames to reach
    // the saddle.
    ASSERT_TRUE(a.request(deer, 130));
    EXPECT_EQ(a.m_state, kAvatarMounting);
    rig.runUntil([&] { return a.m_state != kAvatarMounting; }, 120);
    ASSERT_EQ(a.m_state, kAvatarRiding) << "reached the saddle";
    EXPECT_EQ(deer->count(131), 1);
    EXPECT_EQ(deer->senders.back(), &a);
    EXPECT_TRUE(a.canPassMovable(deer, kDt)) << "the rider never blocks its mount";
    // The rider follows the saddle as the deer moves; its own collisions do not move it.
    deer->setPosition({300.0f, 10.0f, kGround});
    rig.run(60);
    EXPECT_NEAR(a.m_position.x, 293.0f, 1.0f) << "on the saddle, 7 behind the deer";
    EXPECT_NEAR(a.m_position.z, kGround + 10.25f, 0.01f);
    // The button dismounts only after three seconds.
    a.m_actionPresses = 1;
    // A press made soon after reaching the saddle leaves the avatar riding.
    rig.run(1);
    EXPECT_EQ(a.m_state, kAvatarRiding);
    rig.run(3 * 60);
    a.m_actionPresses = 1;
    rig.run(1);
    EXPECT_EQ(a.m_state, kAvatarWalk);
    EXPECT_EQ(deer->count(132), 1);
    EXPECT_EQ(a.m_mount, nullptr);
    EXPECT_EQ(deer->getRetainCount(), 1) << "the avatar's count is given back";
    // After the dismount, the request cooldown reads exactly 0.75.
    EXPECT_EQ(a.m_requestCooldown, 0.75f - kDt * 0.0f);
}

TEST(AvatarRiding, mountingFailsWhenTheAnimationEndsFirst)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    // At 1500 units the deer cannot be reached before the mounting animation ends. The avatar
    // falls back to walking, and the deer is told 132 to end the partnership.
    auto* deer = rig.add(new Animal(1126, {1500.0f, 0.0f, kGround}));
    ASSERT_TRUE(a.request(deer, 130));
    rig.runUntil([&] { return a.m_state != kAvatarMounting; }, 300);
    EXPECT_EQ(a.m_state, kAvatarWalk);
    EXPECT_EQ(deer->count(132), 1);
    EXPECT_EQ(a.m_mount, nullptr);
}

// At the end of the mount animation the ride rocks its last frames: whenever the
// cursor has finished it starts the frame anew one frame back, and from frame 0 a
// looping animation goes on from its last frame (a play-once one stays).
TEST(AvatarRiding, aFinishedRideCursorStepsOneFrameBack)
{
    // A bare animation base with only a frame count and loop mode. This is enough for the cursor's
    // finished test and for frame stepping.
    struct Timing : XKAnimationBase {
        Timing(int32_t frames, XKLoopMode mode)
        {
            setFrameCount(frames);
            setLoopMode(mode);
        }
    };
    struct Case {
        const char* label;
        int32_t frames;
        XKLoopMode mode;
        uint16_t frame;   // where the finished cursor stands
        uint16_t forward;
        uint16_t expected;
    };
    // Three traced cases. A play-once cursor on frame 2 of 3 goes back to 1. A one-frame play-once
    // animation stays on 0. A forward-and-back cursor moving backward on frame 0 wraps to frame 2,
    // the last of 3.
    const Case kCases[] = {
        {"play-once, on its last frame", 3, kLoopOnce, 2, 1, 1},
        {"play-once, with one frame: stays", 1, kLoopOnce, 0, 1, 0},
        {"forward and back, on frame 0: wraps to the last", 3, kLoopForwardBack, 0, 0, 2},
    };
    for (const Case& c : kCases) {
        Rig rig;
        AAvatar& a = rig.avatar;
        auto* deer = rig.add(new Animal(1126, {60.0f, 0.0f, kGround}));
        ASSERT_TRUE(a.request(deer, 130)) << c.label;
        a.setState(kAvatarRiding);
        const Timing timing(c.frames, c.mode);
        a.m_cursor.animation = &timing;
        a.m_cursor.frame = c.frame;
        a.m_cursor.forward = c.forward;
        // A play-once cursor counts as finished once its time reaches the frame's duration. The
        // forward-and-back case is finished at time 0 because it runs backward on frame 0.
        a.m_cursor.time = c.mode == kLoopOnce ? timing.getFrameDuration(c.frame) : 0.0f;
        ASSERT_TRUE(a.m_cursor.isFinished()) << c.label;
        rig.run(1);
        EXPECT_EQ(a.m_state, kAvatarRiding) << c.label;
        EXPECT_EQ(a.m_cursor.frame, c.expected) << c.label;
        EXPECT_EQ(a.m_cursor.time, 0.0f) << c.label;
        a.m_cursor.animation = nullptr; // the timing goes out of scope before the avatar
    }
}

TEST(AvatarRiding, aLostMountEndsTheRide)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    auto* deer = rig.add(new Animal(1126, {60.0f, 0.0f, kGround}));
    ASSERT_TRUE(a.request(deer, 130));
    a.setState(kAvatarRiding);
    // respawn(false) while riding ends the ride. The deer is told 132, and the avatar returns to
    // idle.
    a.respawn(false);
    EXPECT_EQ(deer->count(132), 1);
    EXPECT_EQ(a.m_state, kAvatarIdle);
}

// [SECTION] Jumps

TEST(AvatarJump, requestGeometry)
{
    struct Case {
        const char* label;
        uint16_t type;
        glm::vec3 at;
        float heading; // of the requester
        int32_t state;
        bool accepted;
    };
    // Request 147 is accepted only for a carrier ahead of the avatar, within its radius sideways,
    // and not too high above it. A lower carrier is fine, and a sitting avatar refuses. The sheep
    // type is accepted from a point behind and beside it.
    const Case kCases[] = {
        {"a jump bush ahead", 201, {60.0f, 0.0f, kGround}, 0.0f, kAvatarWalk, true},
        {"a jump bush behind", 201, {-60.0f, 0.0f, kGround}, 0.0f, kAvatarWalk, false},
        {"too far aside for its radius", 201, {60.0f, 40.0f, kGround}, 0.0f, kAvatarWalk, false},
        {"too high", 201, {60.0f, 0.0f, kGround + 30.0f}, 0.0f, kAvatarWalk, false},
        {"low enough", 201, {60.0f, 0.0f, kGround - 50.0f}, 0.0f, kAvatarWalk, true},
        {"a sheep is aimed at behind its back", 1133, {130.0f, 60.0f, kGround}, 0.0f, kAvatarRun, true},
        {"not while sitting", 201, {60.0f, 0.0f, kGround}, 0.0f, kAvatarSit, false},
    };
    for (const Case& c : kCases) {
        Rig rig;
        AAvatar& a = rig.avatar;
        a.m_state = c.state;
        // Radius 30 sets how far aside a carrier may stand; the "too far aside" row puts it 40 off
        // the line.
        auto* carrier = rig.add(new Animal(c.type, c.at, 30.0f));
        carrier->m_heading = c.heading;
        EXPECT_EQ(a.request(carrier, 147), c.accepted) << c.label;
        EXPECT_EQ(a.m_state == kAvatarSheepJump, c.accepted) << c.label;
        if (c.accepted) {
            EXPECT_EQ(a.m_jumpCarrier, carrier) << c.label;
            // Every accepted jump here starts at speed 500, which is the figure the flight length
            // and apex checks below rely on.
            EXPECT_EQ(a.m_jumpSpeed, 500.0f) << c.label;
        }
    }
}

TEST(AvatarJump, hopThenFlightThenLanding)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    // Type 201 at 60 ahead is the same carrier the geometry table accepts, here used to drive a
    // full jump.
    auto* sheep = rig.add(new Animal(201, {60.0f, 0.0f, kGround}, 30.0f));
    ASSERT_TRUE(a.request(sheep, 147));
    rig.runUntil([&] { return a.m_jumpPhase == 1; }, 60);
    ASSERT_EQ(a.m_jumpPhase, 1);
    ASSERT_EQ(sheep->impulses.size(), 1u);
    // The hop pushes the carrier once with an impulse of 900000 along +x, the jump direction.
    EXPECT_EQ(sheep->impulses[0], 900000.0f);
    EXPECT_NEAR(sheep->impulseDirection.x, 1.0f, 1e-4f);
    EXPECT_NEAR(glm::length(glm::vec2(a.m_jumpTarget - a.m_jumpStart)), 594.0f, 0.01f) << "Q for a speed of 500";
    float highest = 0.0f;
    rig.runUntil([&] {
        highest = std::max(highest, a.m_position.z - a.m_jumpBaseZ);
        // While in kAvatarSheepJump, getZ reports the base height and not the arc height. Only
        // after landing does it follow the real position.
        EXPECT_EQ(a.getZ(), a.m_state == kAvatarSheepJump ? a.m_jumpBaseZ : a.m_position.z);
        return a.m_state != kAvatarSheepJump;
    }, 200);
    EXPECT_EQ(a.m_state, kAvatarWalk);
    // At speed 500 the apex is about 440 above the base, within 5. The landing sends the carrier
    // 134 and clears m_jumpCarrier.
    EXPECT_NEAR(highest, 440.0f, 5.0f) << "a speed of 500 raises the apex to 440 above the base";
    EXPECT_EQ(sheep->count(134), 1);
    EXPECT_EQ(a.m_jumpCarrier, nullptr);
    // The avatar lands within 15 units of the computed target on x.
    EXPECT_NEAR(a.m_position.x, a.m_jumpTarget.x, 15.0f);
}

TEST(AvatarJump, aBlockedLandingShortensTheFlight)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    auto* bush = rig.add(new Animal(201, {60.0f, 0.0f, kGround}, 30.0f));
    // A landing blocker across the first 600 units ahead, except near the start.
    for (float x = 300.0f; x <= 700.0f; x += 60.0f) {
        // The loop places seven blockers of radius 40 at x 300, 360, …, 660, stopping before 700.
        // They cover the far part of the 594-unit flight but not its start.
        auto* blocker = rig.add(new Thing(8192, {x, 0.0f, kGround}, 40.0f));
        blocker->m_flags |= kObjectFlagLandingBlocker;
    }
    ASSERT_TRUE(a.request(bush, 147));
    rig.runUntil([&] { return a.m_jumpPhase == 1; }, 60);
    const float length = glm::length(glm::vec2(a.m_jumpTarget - a.m_jumpStart));
    EXPECT_LT(length, 594.0f);
    // The shortened target must lie clear of every landing blocker, not just shorter than 594.
    EXPECT_FALSE(rig.segment.isNearLandingBlocker(glm::vec2(a.m_jumpTarget)));
}

// [SECTION] Followers

TEST(AvatarFollowers, upToTwelveAndTheOldestLeaves)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    std::vector<Animal*> pets;
    // Thirteen pets 10 apart starting at x 100. Each one is requested with the cooldown cleared
    // first.
    for (int32_t i = 0; i < 13; ++i) {
        pets.push_back(rig.add(new Animal(1127, {100.0f + 10.0f * static_cast<float>(i), 50.0f, kGround})));
        a.m_requestCooldown = 0.0f;
        ASSERT_TRUE(a.request(pets.back(), 141)) << i;
        // An immediate second request from the same pet is refused by the half-second cooldown the
        // first acceptance started.
        EXPECT_FALSE(a.request(pets.back(), 141)) << "the half-second cooldown";
    }
    // The list holds twelve. The oldest pet leaves with 140, and its retain count drops back to 1.
    EXPECT_EQ(a.getFollowerCount(), 12);
    EXPECT_FALSE(a.isFollower(pets[0]));
    EXPECT_EQ(pets[0]->count(140), 1) << "the first pet is pushed out";
    EXPECT_EQ(pets[0]->getRetainCount(), 1);
    for (int32_t i = 1; i < 13; ++i) {
        // The followers stay in arrival order: index 0 now holds the second pet, and each is
        // retained twice.
        EXPECT_EQ(a.getFollower(i - 1), pets[static_cast<size_t>(i)]);
        EXPECT_EQ(pets[static_cast<size_t>(i)]->getRetainCount(), 2);
        EXPECT_EQ(pets[static_cast<size_t>(i)]->count(140), 0);
    }
    // Standing up after the greeting tells every follower.
    rig.stick(1.0f, 0.0f);
    rig.runUntil([&] { return a.m_state == kAvatarIdle || a.m_state == kAvatarWalk; }, 600);
    for (int32_t i = 1; i < 13; ++i) {
        EXPECT_EQ(pets[static_cast<size_t>(i)]->count(142), 1) << i;
    }
    // Releasing sends every follower 140 and gives back the avatar's retain, leaving each count at
    // 1.
    a.releaseFollowers();
    EXPECT_EQ(a.getFollowerCount(), 0);
    for (int32_t i = 1; i < 13; ++i) {
        EXPECT_EQ(pets[static_cast<size_t>(i)]->count(140), 1);
        EXPECT_EQ(pets[static_cast<size_t>(i)]->getRetainCount(), 1);
    }
}

TEST(AvatarFollowers, aSceneChangeBringsThemAlong)
{
    Rig rig;
    AAvatar& a = rig.avatar;
    // A second segment, id 99, covering ±2048, holds the pet so that it starts outside the rig's
    // segment.
    AWorldSegment other{99};
    other.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
    auto* pet = new Animal(1127, {100.0f, 0.0f, kGround});
    pet->m_agot = kAgotDynamic;
    other.addDynamicObject(pet, true);
    a.m_requestCooldown = 0.0f;
    ASSERT_TRUE(a.request(pet, 141));
    // Message 1024 brings the follower into the avatar's segment and places it 30 units from the
    // avatar, the same spacing 150 uses.
    rig.send(a, 1024, nullptr);
    EXPECT_EQ(pet->m_segment, &rig.segment);
    EXPECT_NEAR(std::hypot(pet->m_position.x - a.m_position.x, pet->m_position.y - a.m_position.y), 30.0f, 0.01f);
}
