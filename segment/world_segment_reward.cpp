// The reward a storyteller leaves when it fades away (see world_segment.h): chosen
// from its type and reward mode with chances from the global generator, created at
// its position, and reported as an analytics design event.
#include "segment/world_segment.h"

#include "objects/game_object.h"
#include "objects/object_desc_manager.h"
#include "platform/analytics.h"

namespace {

// These are the values of rewardMode. Any other value falls to the default branch and spawns
// nothing.
constexpr int32_t kRewardDefault = 0;
constexpr int32_t kRewardAlwaysGate = 1;
constexpr int32_t kRewardNeverGate = 2;
constexpr int32_t kRewardRandom = 3;

// Types that are neither ordinary nor story get a reward only in the always-gate mode, and nothing
// in the other modes.
bool isOrdinaryStoryteller(int32_t type)
{
    return type >= 1 && type <= 4;
}

bool isStoryStoryteller(int32_t type)
{
    return type >= 32 && type <= 34;
}

// The event is skipped when there is no analytics instance.
void report(const char* mode, const char* detail)
{
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->addDesignEvent("rhetor", mode, detail);
}

} // namespace

void AWorldSegment::spawnStorytellerReward(glm::vec3 position, int32_t storytellerType, int32_t rewardMode)
{
    // Creates the named object at the position's x and y, then adds it as a dynamic object. A
    // missing desc manager or a failed creation drops the reward with no error. When a message is
    // given, m_messageSender is cleared before the object handles it.
    const auto create = [this, position](const char* descName, int32_t message) {
        AObjectDescManager* descs = AObjectDescManager::instance();
        if (descs == nullptr)
            return;
        AGameObject* object = descs->createGameObjectByName(descName, {position.x, position.y}, this, "");
        if (object == nullptr)
            return;
        addDynamicObject(object, true);
        if (message != 0) {
            m_messageSender = nullptr;
            object->onMessage(message);
        }
    };
    const auto gate = [&] { create("gate", kMessageRewardGate); };
    const auto collectable = [&] { create("collectable", 0); };
    const auto blackRabbit = [&] { create("rabbit_black", kMessageAppear); };
    const auto pyramid = [&] { create("pyramid1", kMessageAppear); };
    const bool ordinary = isOrdinaryStoryteller(storytellerType);
    const bool story = isStoryStoryteller(storytellerType);

    switch (rewardMode) {
    case kRewardDefault:
        if (ordinary) {
            // About 30% of draws take the alternative branch. The event is reported before the
            // pattern hint is tried, and a shown hint ends the call with no object spawned.
            // Otherwise it is a collectable or a black rabbit, 50/50.
            if (randomFloat01() >= 0.7f) {
                report("default", "alt");
                if (showMapHintPattern())
                    return;
                if (randomFloat01() < 0.5f)
                    collectable();
                else
                    blackRabbit();
            } else {
                report("default", "gate");
                gate();
            }
        } else if (story) {
            report("default", "reveal");
            // Because of the && order, the primary hint is tried only when the draw falls below
            // 0.2. The pattern hint comes next, and only when neither hint shows is a gate
            // spawned.
            if (randomFloat01() < 0.2f && showMapHintPrimary())
                return;
            if (showMapHintPattern())
                return;
            gate();
        }
        break;
    case kRewardAlwaysGate:
        report("always_gate", "");
        gate();
        break;
    case kRewardNeverGate:
        if (ordinary) {
            report("never_gate", "normal");
            const float u = randomFloat01();
            // Below 0.3 gives a pyramid (30%), 0.3 to 0.6 a collectable (30%), and the remaining
            // 40% a black rabbit.
            if (u < 0.3f)
                pyramid();
            else if (u < 0.6f)
                collectable();
            else
                blackRabbit();
        } else if (story) {
            report("never_gate", "story");
            if (randomFloat01() < 0.1f && showMapHintPrimary())
                return;
            if (showMapHintPattern())
                return;
            if (randomFloat01() < 0.5f)
                collectable();
            else
                blackRabbit();
        }
        break;
    case kRewardRandom:
        if (ordinary) {
            report("random", "normal");
            const float u = randomFloat01();
            // This gives a pyramid 30%, a gate 60% and a collectable 10% of the time.
            if (u < 0.3f)
                pyramid();
            else if (u < 0.9f)
                gate();
            else
                collectable();
        } else if (story) {
            report("random", "story");
            // A gate comes straight away 40% of the time. Otherwise it runs the same hint chain as
            // the never-gate story branch, but with a 20% primary chance, before a collectable or
            // rabbit.
            if (randomFloat01() < 0.4f) {
                gate();
                return;
            }
            if (randomFloat01() < 0.2f && showMapHintPrimary())
                return;
            if (showMapHintPattern())
                return;
            if (randomFloat01() < 0.5f)
                collectable();
            else
                blackRabbit();
        }
        break;
    default:
        break;
    }
}
