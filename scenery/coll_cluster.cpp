// ACollCluster (see coll_cluster.h).
#include "scenery/coll_cluster.h"

#include "objects/object_desc_manager.h"
#include "scenery/scene_effects.h"
#include "segment/world_segment.h"

#include <cmath>

void ACollCluster::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    // Its work is done once the pods stand: a scene cache keeps the pods and not the
    // marker, so a cached room is never scattered twice, and the writer passes the
    // marker over without a complaint.
    m_flags |= kObjectFlagHidden | kObjectFlagFirstPass | kObjectFlagNotSaved;
    AObjectDescManager* registry = AObjectDescManager::instance();
    if (segment == nullptr || registry == nullptr)
        return;
    // A random walk from the cluster's place: each pod 180 to 580 units from the one
    // before, mostly turning less than a right angle.
    XKRandom& random = segment->m_random;
    const int32_t count = kMinCount + static_cast<int32_t>(random.nextUInt32() % kCountSpread);
    float heading = random.floatRange(0.0f, SpecialObject::kTwoPi);
    glm::vec2 centre = position;
    for (int32_t placed = 0; placed < count; ++placed) {
        AGameObject* pod = nullptr;
        bool taken = false;
        for (int32_t attempt = 0; attempt < kTries && !taken; ++attempt) {
            const float u = random.floatRange(0.0f, 100.0f);
            const float turn = u >= 60.0f ? random.floatRange(0.0f, SpecialObject::kTwoPi)
                                          : random.floatRange(-SpecialObject::kPi / 2.0f, SpecialObject::kPi / 2.0f);
            const float distance = kMinStep + random.floatRange(0.0f, kStepSpread);
            const glm::vec2 candidate =
                centre + distance * glm::vec2(std::cos(heading + turn), std::sin(heading + turn));
            if (pod == nullptr) {
                pod = registry->createGameObjectByName("collectable", candidate, segment, "");
                if (pod == nullptr)
                    return;
            } else {
                pod->setPositionOnGround(candidate.x, candidate.y);
                pod->updateBounds();
            }
            if (segment->isPlaceFree(pod, 1.0f)) {
                centre = candidate;
                heading += turn;
                segment->addDynamicObject(pod, true);
                taken = true;
            }
        }
        if (!taken) {
            delete pod; // no list holds it; the scattering ends
            return;
        }
    }
}
