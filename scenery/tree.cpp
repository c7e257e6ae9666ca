// ATree (see tree.h).
#include "scenery/tree.h"

#include "core/log.h"
#include "core/random.h"
#include "objects/game_object_desc.h"
#include "render/image_animation.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "render/static_group.h"
#include "scenery/scenery_record.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kTreeScaleMin = 0.9f;
constexpr float kTreeScaleMax = 1.1f;
constexpr float kBendShare = 1.0f / 6.0f;  // of a push that bends the tree
constexpr float kTopFactorMin = 5.0f;      // the crown push is this many times stronger
constexpr float kTopFactorMax = 8.0f;
constexpr float kLeafChance = 0.1f;        // per push
constexpr float kLeafBackOffset = 20.0f;   // units: the leaves fall around (x, y - this)
constexpr float kLeafHeight = 100.0f;      // above the tree's foot
constexpr float kLeafRing = 100.0f;        // units: outer radius of the fall
constexpr float kLeafScaleMin = 1.4f;
constexpr float kLeafScaleMax = 1.6f;

// Record offsets: the leaf animation's name index sits at 60 and the seed at 64, whose four bytes
// end exactly at kTreeRecordSize (68). The head and the look are written before these two fields.
constexpr size_t kLeafNameAt = 60;
constexpr size_t kSeedAt = 64;

} // namespace

// drawSeededLook hands the lambda a generator made from the seed, so one seed gives the same
// angles and scales. That is why the record keeps only the seed and deserialize redraws the look
// from it.
void drawTreeLook(XKStaticGroup& group, uint32_t seed)
{
    drawSeededLook(seed, [&](XKRandom& random) {
        group.randomizeRanges(-kHalfPi, kHalfPi, kTreeScaleMin, kTreeScaleMax, random);
    });
}

// Gives 0 when there is no animation or no resource manager, which is the index a tree without a
// leaf animation writes. Otherwise it gives the string table's index for the animation's name.
uint32_t animationNameIndex(const XKImageAnimation* animation, ASceneStringTable& strings)
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (animation == nullptr || resources == nullptr)
        return 0;
    return strings.getIndex(resources->getAnimationName(animation->getAnimationId()));
}

// Fails only when the name index cannot be read, and then the old animation stays in place. An
// empty name or a missing resource manager still succeeds, with the old animation given back and
// the pointer left null.
bool readAnimationByName(std::span<const uint8_t> record, size_t offset, const ASceneStringTable& strings,
    XKImageAnimation*& animation)
{
    const std::string* name = SceneryRecord::nameAt(strings, SceneryRecord::load<uint32_t>(record, offset), true);
    if (name == nullptr)
        return false;
    releaseSceneryAnimation(animation);
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (!name->empty() && resources != nullptr)
        animation = resources->getImageAnimation(*name);
    return true;
}

// Nulling the pointer lets the destructor run after readAnimationByName without releasing the same
// animation twice.
void releaseSceneryAnimation(XKImageAnimation*& animation)
{
    if (animation != nullptr)
        animation->release();
    animation = nullptr;
}

ATree::~ATree()
{
    releaseSceneryAnimation(m_leafAnimation);
}

void ATree::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    // Without the static group the set-up stops here, with no seed, look, palette row, leaf
    // animation or bend arrays.
    if (loadStaticGroup(desc) == nullptr) {
        logMissingAssets("Couldn't load tree assets. Aborting.", desc.m_graphics);
        return;
    }
    // A null segment gives seed 0, so all such trees share one look.
    m_seed = segment != nullptr ? segment->m_random.nextUInt32() : 0u;
    drawTreeLook(*m_staticGroup, m_seed);
    pickPaletteRow(desc);
    const std::string leaf = desc.m_keys.getString("leaf_anim");
    if (!leaf.empty() && XKResourceMgr::instance() != nullptr)
        m_leafAnimation = XKResourceMgr::instance()->getImageAnimation(leaf);
    allocateBendArrays();
}

void ATree::applyImpulse(float strength, glm::vec2 direction)
{
    APlant::applyImpulse(strength * kBendShare, direction);
    // The leaf draw uses the segment's generator and happens only when there is both an animation
    // and a segment. The push bends the tree either way. Example: strength 12 bends by 2, and a
    // draw of 0.07 sheds a leaf.
    if (m_leafAnimation == nullptr || m_segment == nullptr || !(m_segment->m_random.float01() < kLeafChance))
        return;
    const glm::vec3 centre(m_position.x, m_position.y - kLeafBackOffset, m_position.z + kLeafHeight);
    const uint32_t color = getRandomColor().packed();
    m_segment->m_particles.spawnInRing(centre, kLeafRing, kLeafScaleMin, kLeafScaleMax, m_leafAnimation, color);
}

void ATree::applyImpulseTop(float strength, glm::vec2 direction)
{
    // The factor is drawn anew for each push from the global generator, not the segment's.
    // Strength 2 becomes 10 to 16.
    APlant::applyImpulseTop(strength * randomFloatRange(kTopFactorMin, kTopFactorMax), direction);
}

bool ATree::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!SceneryRecord::writeHead(*this, record, kTreeRecordSize, strings) || !serializeLook(record, strings))
        return false;
    SceneryRecord::store<uint32_t>(record, kLeafNameAt, animationNameIndex(m_leafAnimation, strings));
    SceneryRecord::store<uint32_t>(record, kSeedAt, m_seed);
    return true;
}

bool ATree::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!SceneryRecord::readHead(*this, record, kTreeRecordSize, strings) || !deserializeLook(record, strings) ||
        !readAnimationByName(record, kLeafNameAt, strings, m_leafAnimation))
        return false;
    m_seed = SceneryRecord::load<uint32_t>(record, kSeedAt);
    // The layer angles and scales are not in the record; they come back from the stored seed. The
    // bend arrays are then made again for the loaded look.
    if (m_staticGroup != nullptr)
        drawTreeLook(*m_staticGroup, m_seed);
    allocateBendArrays();
    return true;
}
