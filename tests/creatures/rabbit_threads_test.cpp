// A rabbit deleted on the world loader thread, where scenes are unloaded, while the
// main thread plays: a pet whose owner is the avatar says goodbye from its destructor,
// and the avatar's follower list must change on the main thread only. Run under
// ThreadSanitizer (tools/threaded-tests.txt).
#include "creatures/rabbit.h"
#include "objects/avatar_test_rig.h"

#include "segment/world_segment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using avatartest::Animal;
using avatartest::kGround;
using avatartest::Rig;

namespace {

constexpr int32_t kScenes = 12;          // scenes the loader builds and tears down
constexpr int32_t kRabbitsPerScene = 6;
constexpr int32_t kMainPets = 4;         // followers the main thread takes and lets go meanwhile

// A scene of the loader's: rabbits that once were the avatar's pets (dropped while
// they greeted, so they still name it as their owner), then torn down.
void buildAndUnloadScene(int32_t id, AAvatar& avatar)
{
    auto scene = std::make_unique<AWorldSegment>(id);
    scene->setRect({-1024.0f, -1024.0f, 1024.0f, 1024.0f});
    for (int32_t i = 0; i < kRabbitsPerScene; ++i) {
        auto* rabbit = new ARabbit();
        rabbit->setPosition({40.0f * static_cast<float>(i), 0.0f, 0.0f});
        rabbit->m_owner = &avatar;
        scene->addDynamicObject(rabbit, true);
    }
    scene.reset();
}

} // namespace

TEST(RabbitThreads, aPetDeletedOnTheLoaderThreadLeavesTheFollowerListToTheMainThread)
{
    Rig rig(false);
    std::vector<Animal*> pets;
    for (int32_t i = 0; i < kMainPets; ++i)
        pets.push_back(rig.add(new Animal(kTypeIdRabbit, {100.0f + 30.0f * static_cast<float>(i), 0.0f, kGround})));

    std::atomic<bool> loaderDone{false};
    std::thread loader([&] {
        for (int32_t s = 0; s < kScenes; ++s)
            buildAndUnloadScene(100 + s, rig.avatar);
        loaderDone.store(true);
    });
    // The main thread plays on: pets join and leave the avatar every frame.
    int32_t frames = 0;
    while (!loaderDone.load() || frames < 3) {
        for (Animal* pet : pets) {
            rig.avatar.m_requestCooldown = 0.0f;
            rig.segment.setMessageSender(pet);
            EXPECT_TRUE(rig.avatar.request(pet, AvatarCode::kTakeMeAsPet));
        }
        rig.run(1);
        for (Animal* pet : pets)
            rig.send(rig.avatar, AvatarCode::kLeave, pet);
        ++frames;
    }
    loader.join();
    rig.run(1);
    EXPECT_EQ(rig.avatar.getFollowerCount(), 0);
    for (Animal* pet : pets)
        EXPECT_EQ(pet->getRetainCount(), 1) << "only the scene holds each pet again";
}

TEST(RabbitThreads, aGoodbyeFromAnotherThreadWaitsForTheUpdateAndPassesOverLaterFollowers)
{
    Rig rig(false);
    rig.run(1); // the main thread updates the avatar
    Animal* early = rig.add(new Animal(kTypeIdRabbit, {100.0f, 0.0f, kGround}));
    Animal* late = rig.add(new Animal(kTypeIdRabbit, {-100.0f, 0.0f, kGround}));
    rig.segment.setMessageSender(early);
    ASSERT_TRUE(rig.avatar.request(early, AvatarCode::kTakeMeAsPet));

    // Goodbyes from the loader: one for a follower, one for an address that becomes
    // a follower only afterwards.
    std::thread([&] {
        rig.avatar.noteFollowerGone(early);
        rig.avatar.noteFollowerGone(late);
    }).join();
    EXPECT_EQ(rig.avatar.getFollowerCount(), 1) << "nothing changes off the main thread";
    rig.avatar.m_requestCooldown = 0.0f;
    rig.segment.setMessageSender(late);
    ASSERT_TRUE(rig.avatar.request(late, AvatarCode::kTakeMeAsPet));

    rig.run(1);
    EXPECT_FALSE(rig.avatar.isFollower(early));
    EXPECT_TRUE(rig.avatar.isFollower(late)) << "taken after the goodbye was queued";
    EXPECT_EQ(rig.avatar.getFollowerCount(), 1);
    early->release(); // the avatar's reference, which a deleted follower would take with it

    // On the updating thread a goodbye acts at once.
    rig.avatar.noteFollowerGone(late);
    EXPECT_EQ(rig.avatar.getFollowerCount(), 0);
    late->release();
}
