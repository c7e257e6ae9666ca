// Turtles deleted on the world loader thread, where scenes are unloaded, while the
// main thread's turtles claim and give back the program's one attack: the holder's
// destructor and the main thread's hole-ended message both change the attack, and
// neither may race the other. Run under ThreadSanitizer (tools/threaded-tests.txt).
#include "creatures/turtle.h"

#include "scenery/death_hole.h"
#include "segment/world_segment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr int32_t kScenes = 40;           // scenes the loader builds and tears down
constexpr int32_t kTurtlesPerScene = 3;

} // namespace

TEST(TurtleThreads, holdersDeletedOnTheLoaderThreadAndHolesEndingOnTheMainThreadShareTheAttack)
{
    TurtleAttack::release();
    ADeathHole loaderHole;
    ADeathHole mainHole;
    std::atomic<int32_t> loaderClaims{0};
    std::atomic<bool> loaderDone{false};
    std::thread loader([&] {
        for (int32_t s = 0; s < kScenes; ++s) {
            auto scene = std::make_unique<AWorldSegment>(200 + s);
            scene->setRect({-1024.0f, -1024.0f, 1024.0f, 1024.0f});
            for (int32_t i = 0; i < kTurtlesPerScene; ++i) {
                auto* turtle = new ATurtle();
                if (TurtleAttack::tryClaim()) {
                    turtle->m_deathHole = &loaderHole;
                    loaderClaims.fetch_add(1);
                }
                scene->addDynamicObject(turtle, true);
            }
            scene.reset(); // deletes the turtles, the holder among them
        }
        loaderDone.store(true);
    });

    // The main thread's turtle attacks whenever the attack is free; its hole ends at once.
    ATurtle turtle;
    int32_t mainClaims = 0;
    int32_t frames = 0;
    while (!loaderDone.load() || frames < 3) {
        if (TurtleAttack::tryClaim()) {
            turtle.m_deathHole = &mainHole;
            ++mainClaims;
            turtle.onMessage(TurtleCode::kHoleEnded);
            EXPECT_EQ(turtle.m_deathHole, nullptr);
        }
        ++frames;
    }
    loader.join();
    EXPECT_FALSE(TurtleAttack::isHeld()) << "every holder gave the attack back";
    EXPECT_GT(loaderClaims.load() + mainClaims, 0);
}
