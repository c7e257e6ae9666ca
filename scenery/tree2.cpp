// ATree2 (see tree2.h).
#include "scenery/tree2.h"

#include "core/log.h"
#include "core/random.h"
#include "objects/game_object_desc.h"
#include "render/image_animation.h"
#include "render/image_set.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "render/static_group.h"
#include "scenery/scenery_codes.h"
#include "scenery/scenery_record.h"
#include "scenery/tree.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kBendShare = 1.0f / 6.0f;  // of a push that bends the tree
constexpr float kTopFactor = 2.0f;
constexpr float kLeafChance = 0.1f;
constexpr float kLeafBackOffset = 20.0f;   // units
constexpr float kLeafHeight = 200.0f;      // above the tree's foot
constexpr float kLeafRing = 80.0f;
constexpr float kLeafScaleMin = 1.0f;
constexpr float kLeafScaleMax = 1.3f;

// Each creature push that passes the 20 % draw adds 0.1, so the counter passes 3 after about 30 of
// them. Across all trees of this class together, birds fly after roughly 150 creature pushes.
constexpr float kBirdPushChance = 0.2f;    // of a creature's push counting
constexpr float kBirdCounterStep = 0.1f;
constexpr float kBirdCounterLimit = 3.0f;
constexpr float kBirdRadiusMin = 10.0f;    // units: the trees around that release birds
constexpr float kBirdRadiusMax = 200.0f;
constexpr uint32_t kBirdsMax = 2;          // per tree: 0 to this many
constexpr size_t kBirdTreesReserve = 64;

// Record offsets: four 32-bit fields at 60, 64, 68 and 72, then the two 16-bit image indices at 76
// and 78, ending at kTree2RecordSize (80).
constexpr size_t kFirstSetAt = 60;
constexpr size_t kSecondSetAt = 64;
constexpr size_t kLeafNameAt = 68;
constexpr size_t kSeedAt = 72;
constexpr size_t kFirstIndexAt = 76;
constexpr size_t kSecondIndexAt = 78;

XKResourceMgr* resources()
{
    return XKResourceMgr::instance();
}

// Nulls the pointer so releaseAdded can run again, as deserialize does, without releasing a set
// twice.
void releaseSet(XKImageSet*& set)
{
    if (set != nullptr)
        set->release();
    set = nullptr;
}

} // namespace

float ATree2::s_birdCounter = 0.0f;

ATree2::~ATree2()
{
    // The added layers come out of the group before the sets are given back, so the group keeps no
    // image of a released set.
    releaseAdded();
    releaseSceneryAnimation(m_leafAnimation);
}

// Removes the group's last m_addedLayers entries, which assumes the added layers are still the top
// ones. With no group the loop stops at once, but the count is still reset.
void ATree2::releaseAdded()
{
    for (; m_addedLayers > 0 && m_staticGroup != nullptr; --m_addedLayers)
        m_staticGroup->removeLastEntry();
    m_addedLayers = 0;
    releaseSet(m_firstSet);
    releaseSet(m_secondSet);
}

bool ATree2::addSetImage(XKImageSet* set, uint16_t index)
{
    // The layer count grows only on success, so releaseAdded takes out exactly the layers that
    // went in. A null set, a missing group, an index past the set's end or a missing image adds
    // nothing.
    if (set == nullptr || m_staticGroup == nullptr || index >= set->getImageCount() || set->getImage(index) == nullptr)
        return false;
    m_staticGroup->addImage(set->getImage(index));
    ++m_addedLayers;
    return true;
}

void ATree2::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    // Without a segment or resource manager only the root set-up is done.
    if (segment == nullptr || resources() == nullptr)
        return;
    const int32_t variant = randomVariant(segment->m_random, desc.m_p1, desc.m_p2);
    // The variant is appended in decimal: graphics "tree_" with variant 3 gives the group
    // "tree_3".
    const std::string groupName = desc.m_graphics + std::to_string(variant);
    m_staticGroup = resources()->getStaticGroup(groupName);
    if (m_staticGroup == nullptr) {
        logMissingAssets("Couldn't load tree assets. Aborting.", groupName);
        return;
    }
    // A set that is missing or empty adds no layer and draws nothing.
    const std::string firstName = desc.m_keys.getString("g1");
    const std::string secondName = desc.m_keys.getString("g2");
    m_firstSet = firstName.empty() ? nullptr : resources()->getImageSet(firstName);
    if (m_firstSet != nullptr && m_firstSet->getImageCount() > 0) {
        // The count check keeps intMod away from zero; with 5 images the index is 0 to 4. The
        // segment generator is drawn in this order: variant, first index, second index, seed.
        // Reordering these draws changes which value each one gets.
        m_firstIndex = static_cast<uint16_t>(segment->m_random.intMod(static_cast<uint32_t>(m_firstSet->getImageCount())));
        addSetImage(m_firstSet, m_firstIndex);
    }
    m_secondSet = secondName.empty() ? nullptr : resources()->getImageSet(secondName);
    if (m_secondSet != nullptr && m_secondSet->getImageCount() > 0) {
        m_secondIndex =
            static_cast<uint16_t>(segment->m_random.intMod(static_cast<uint32_t>(m_secondSet->getImageCount())));
        addSetImage(m_secondSet, m_secondIndex);
    }
    m_seed = segment->m_random.nextUInt32();
    // The look is drawn after both sets' images are added, so the added layers get angles and
    // scales too.
    drawTreeLook(*m_staticGroup, m_seed);
    pickPaletteRow(desc);
    const std::string leaf = desc.m_keys.getString("leaf_anim");
    if (!leaf.empty())
        m_leafAnimation = resources()->getImageAnimation(leaf);
    allocateBendArrays();
}

void ATree2::applyImpulse(float strength, glm::vec2 direction)
{
    AGameObject* pusher = m_segment != nullptr ? m_segment->getImpulseSource() : nullptr;
    // Birds are counted only when the tree neither swings nor fades and the pusher is a creature.
    // This draw and the leaf draw use the global generator, unlike ATree's leaf draw.
    if (!isSwinging() && !isFading() && pusher != nullptr && (pusher->m_flags & kObjectFlagCreature) != 0 &&
        randomFloat01() < kBirdPushChance) {
        s_birdCounter += kBirdCounterStep;
        if (s_birdCounter > kBirdCounterLimit) {
            s_birdCounter = 0.0f;
            releaseBirds(direction);
        }
    }
    APlant::applyImpulse(strength * kBendShare, direction);
    if (m_leafAnimation != nullptr && m_segment != nullptr && randomFloat01() < kLeafChance) {
        const glm::vec3 centre(m_position.x, m_position.y - kLeafBackOffset, m_position.z + kLeafHeight);
        const uint32_t color = getRandomColor().packed();
        m_segment->m_particles.spawnInRing(centre, kLeafRing, kLeafScaleMin, kLeafScaleMax, m_leafAnimation, color);
    }
}

void ATree2::releaseBirds(glm::vec2 direction)
{
    // The radius is drawn per flight, from 10 to 200 units. The distance check below keeps only
    // trees strictly inside it, and this tree, at distance 0, can release birds too.
    const float radius = randomFloatRange(kBirdRadiusMin, kBirdRadiusMax);
    // Birds fly seldom; the list is kept between flights.
    static std::vector<AGameObject*> trees;
    trees.clear();
    trees.reserve(kBirdTreesReserve);
    m_segment->getObjectsOfType(glm::vec2(m_position), radius, SceneryType::kTree, trees);
    // Set once before any bird is spawned: the push direction as an atan2 angle in radians, e.g.
    // (0, 1) gives pi/2.
    m_segment->m_messageValue = std::atan2(direction.y, direction.x);
    for (AGameObject* tree : trees) {
        if (!(glm::distance(glm::vec2(tree->m_position), glm::vec2(m_position)) < radius))
            continue;
        const uint32_t birds = randomIntUpTo(kBirdsMax);
        if (birds == 0)
            continue;
        playScenerySound("birds_spawn", 1.0f, glm::vec2(tree->m_position), tree->m_position.z, false);
        for (uint32_t i = 0; i < birds; ++i)
            spawnSceneryObject(*m_segment, "bird", glm::vec2(tree->m_position), this, SceneryMessage::kAppear);
    }
}

void ATree2::applyImpulseTop(float strength, glm::vec2 direction)
{
    APlant::applyImpulseTop(strength * kTopFactor, direction);
}

bool ATree2::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!SceneryRecord::writeHead(*this, record, kTree2RecordSize, strings) || !serializeLook(record, strings))
        return false;
    // Set names go in as string indices, with 0 for no set. The image indices are stored even
    // then.
    SceneryRecord::store<uint32_t>(record, kFirstSetAt, m_firstSet != nullptr ? strings.getIndex(m_firstSet->getName()) : 0u);
    SceneryRecord::store<uint32_t>(record, kSecondSetAt,
        m_secondSet != nullptr ? strings.getIndex(m_secondSet->getName()) : 0u);
    SceneryRecord::store<uint32_t>(record, kLeafNameAt, animationNameIndex(m_leafAnimation, strings));
    SceneryRecord::store<uint32_t>(record, kSeedAt, m_seed);
    SceneryRecord::store<uint16_t>(record, kFirstIndexAt, m_firstIndex);
    SceneryRecord::store<uint16_t>(record, kSecondIndexAt, m_secondIndex);
    return true;
}

bool ATree2::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kTree2RecordSize, strings))
        return false;
    // The old layers come out while the group they were added to is still in place, before the
    // look is read.
    releaseAdded();
    if (!deserializeLook(record, strings))
        return false;
    const std::string* first = SceneryRecord::nameAt(strings, SceneryRecord::load<uint32_t>(record, kFirstSetAt), true);
    const std::string* second =
        SceneryRecord::nameAt(strings, SceneryRecord::load<uint32_t>(record, kSecondSetAt), true);
    // An unreadable set name fails here, with the old layers and sets already given back.
    if (first == nullptr || second == nullptr || resources() == nullptr)
        return false;
    m_firstIndex = SceneryRecord::load<uint16_t>(record, kFirstIndexAt);
    m_secondIndex = SceneryRecord::load<uint16_t>(record, kSecondIndexAt);
    m_firstSet = first->empty() ? nullptr : resources()->getImageSet(*first);
    m_secondSet = second->empty() ? nullptr : resources()->getImageSet(*second);
    // A missing set or an index past its end just adds no layer; it is not a failure.
    addSetImage(m_firstSet, m_firstIndex);
    addSetImage(m_secondSet, m_secondIndex);
    if (!readAnimationByName(record, kLeafNameAt, strings, m_leafAnimation))
        return false;
    m_seed = SceneryRecord::load<uint32_t>(record, kSeedAt);
    // Redrawn from the stored seed over the re-added layers.
    if (m_staticGroup != nullptr)
        drawTreeLook(*m_staticGroup, m_seed);
    allocateBendArrays();
    return true;
}
