// The water pattern (see pattern_water.h).
#include "patterns/pattern_water.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "patterns/pattern_layout.h"
#include "patterns/pattern_looks.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "scenery/water_lily_flower.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace PatternWaterRules;

namespace {

constexpr const char* kPaletteTable = "data/colors/water_pattern_particle.clr";
// Effect animations for emitParticle, loaded into m_effectAnims.
constexpr std::array<const char*, 3> kEffectAnimations = {
    "data/particles/vaporize/05", "data/particles/vaporize/07", "data/particles/vaporize/08"};
constexpr int32_t kEffectColumn = 0; // palette column of the effect particles
constexpr int32_t kGatherColumn = 1; // palette column of the gathering and of getColorAtHeight

// A linear search of the list's objects by pointer, so the pointer itself is only compared and
// never dereferenced.
bool listHolds(const AGameObjectList& list, const AGameObject* object)
{
    const auto& objects = list.objects();
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

} // namespace

// [SECTION] Set-up

APatternWater::~APatternWater()
{
    releasePatternAnimations(m_effectAnims);
    releasePatternAnimations(m_gatherAnims);
    m_palette = XKColorGrid();
    m_flowers.clear();
}

void APatternWater::loadAssets()
{
    m_soundTimer = 0.0f;
    // Loads the palette and animations once; later calls only reset the sound timer. Nothing loads
    // without a resource manager.
    if (XKResourceMgr::instance() == nullptr || !m_effectAnims.empty() || !m_gatherAnims.empty())
        return;
    m_palette = loadPatternPalette(kPaletteTable, m_segment);
    loadPatternAnimations(kEffectAnimations, m_effectAnims);
    loadPatternAnimations(kPatternGatherAnimations, m_gatherAnims);
}

void APatternWater::parseExtraArg(const XKKeyValueMap& args)
{
    APattern::parseExtraArg(args);
    loadAssets();
    trackOnMap();
    if (m_segment == nullptr)
        return;
    // A missing action script is only logged; the pattern is still built and can still be solved.
    if (m_actionName.empty()) {
        logError("Water pattern %s in %s has no action script (\"a\"); solving it leads nowhere\n", getName(),
            m_segment->getLevelDefinitionName().c_str());
    }
    const APatternLayout* layout = m_segment->findPatternLayout(getName());
    if (layout != nullptr) {
        createLayout(layout, 0.0f, true);
    } else {
        logError("Failed to get external layout in APatternWater::parseExtraArg(): %s, %s\n",
            m_segment->getLevelDefinitionName().c_str(), getName());
    }
    // With no layout, m_nodes may be empty, and placeFlowers then makes nothing.
    placeFlowers();
    // The first update then claims the new flowers, as it does after deserialize.
    m_restored = true;
}

void APatternWater::placeFlowers()
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    if (registry == nullptr || m_segment == nullptr || m_nodes.empty())
        return;
    const AGameObjectDesc* desc = registry->getObjectDesc(kFlowerDescriptor);
    // One flower for each node, at the node's position; each becomes a dynamic object of the
    // segment.
    for (const APatternNode& node : m_nodes) {
        AGameObject* flower =
            desc != nullptr ? registry->createGameObject(desc, glm::vec2(node.x, node.y), m_segment, "") : nullptr;
        if (flower == nullptr) {
            // The node still counts; the other flowers' reports activate it.
            logError("Water pattern %s in %s: no \"%s\" could be made at (%.1f, %.1f)\n", getName(),
                m_segment->getLevelDefinitionName().c_str(), kFlowerDescriptor, static_cast<double>(node.x),
                static_cast<double>(node.y));
            continue;
        }
        m_segment->addDynamicObject(flower, true);
    }
}

// [SECTION] Flowers

void APatternWater::claimFlowers()
{
    if (m_segment == nullptr)
        return;
    // A flower counts by its home, where the pattern set it: a scene saves where a
    // flower floats but not its drift, so one saved while pushed away would float
    // there for good and could never be claimed by where it stands.
    std::vector<AWaterLilyFlower*> flowers;
    // Flowers are searched in both the dynamic and static lists; removed flowers and other types
    // are left out.
    for (const AGameObjectList* list : {&m_segment->getDynamicObjects(), &m_segment->getStaticObjects()}) {
        for (AGameObject* object : list->objects()) {
            auto* flower = dynamic_cast<AWaterLilyFlower*>(object);
            if (flower != nullptr && flower->m_typeId == kTypeFlower && (flower->m_flags & kObjectFlagRemoved) == 0)
                flowers.push_back(flower);
        }
    }
    // A flower is claimed by a node when its home lies in the square of half-size kClaimHalfSize
    // around that node. A flower within two nodes' squares gets the message twice, and request
    // keeps it only once.
    for (const APatternNode& node : m_nodes) {
        for (AWaterLilyFlower* flower : flowers) {
            if (std::fabs(flower->m_home.x - node.x) > kClaimHalfSize
                || std::fabs(flower->m_home.y - node.y) > kClaimHalfSize)
                continue;
            // The flower reads the pattern through getMessageSender, so it is set before each
            // message.
            m_segment->setMessageSender(this);
            flower->onMessage(kMessageFlower);
        }
    }
    // Records the deletion count now, so forgetDeletedFlowers scans nothing until the scene
    // deletes something more.
    m_checkedDeletions = m_segment->objectDeletions();
}

bool APatternWater::request(AGameObject* sender, int32_t code, int32_t /*argument*/)
{
    // Other codes are accepted without effect.
    if (code != kMessageFlower)
        return true;
    auto* flower = dynamic_cast<AWaterLilyFlower*>(sender);
    // A sender that is not a flower, or one already held, is refused with false, so m_flowers
    // holds each flower once.
    if (flower == nullptr || std::find(m_flowers.begin(), m_flowers.end(), flower) != m_flowers.end())
        return false;
    m_flowers.push_back(flower);
    return true;
}

bool APatternWater::isFlowerReady(const AWaterLilyFlower& flower)
{
    // A finished flower counts even when not lit; otherwise it must be lit and report itself
    // ready.
    return flower.m_done || (flower.m_lit && flower.isReady());
}

void APatternWater::forgetDeletedFlowers()
{
    // A flower the scene deleted must never be read again; it no longer counts.
    if (m_segment == nullptr || m_segment->objectDeletions() == m_checkedDeletions)
        return;
    // Each held flower is looked up in both lists, so the cost grows with the flowers times the
    // scene's objects; the counter check above keeps this to frames where something was deleted.
    m_checkedDeletions = m_segment->objectDeletions();
    std::erase_if(m_flowers, [this](const AWaterLilyFlower* flower) {
        return !listHolds(m_segment->getDynamicObjects(), flower) && !listHolds(m_segment->getStaticObjects(), flower);
    });
}

void APatternWater::onMessage(int32_t code)
{
    if (code != kMessageFlower || m_solved || m_segment == nullptr)
        return;
    // Deleted flowers are dropped before any is read.
    forgetDeletedFlowers();
    // One flower that is not ready stops the check. With no held flowers the loop passes and every
    // node activates.
    for (const AWaterLilyFlower* flower : m_flowers) {
        if (!isFlowerReady(*flower))
            return;
    }
    for (size_t i = 0; i < m_nodes.size(); ++i)
        activateNode(i);
    // The lock message goes out after the nodes are activated and solving has been checked.
    for (AWaterLilyFlower* flower : m_flowers) {
        m_segment->setMessageSender(this);
        flower->onMessage(kMessageFlowersLock);
    }
}

void APatternWater::activateNode(size_t nodeIndex)
{
    if (nodeIndex >= m_nodes.size() || m_segment == nullptr)
        return;
    APatternNode& node = m_nodes[nodeIndex];
    // Nodes are not checked for being done first, so a repeat call queues the point and lines on
    // the map again.
    node.done = true;
    m_segment->queueMapPoint(glm::vec2(node.x, node.y));
    for (const APatternEdge& edge : m_edges) {
        if (!edgeTouches(edge, nodeIndex))
            continue;
        // Each touching edge is drawn whole, with a random line style from 0 to 2.
        const uint32_t word = randomUInt32();
        m_segment->queueMapLine(glm::vec2(edge.startX, edge.startY), glm::vec2(edge.endX, edge.endY),
            static_cast<int32_t>(word % 3u));
    }
    // After solving, the later activations only redraw on the map.
    if (m_solved)
        return;
    for (const APatternNode& other : m_nodes) {
        if (!other.done)
            return;
    }
    announceSolved("water");
}

// [SECTION] Update

void APatternWater::emitGatherParticles()
{
    const glm::vec2 centre(m_position);
    for (const APatternNode& node : m_nodes) {
        const glm::vec2 at(node.x, node.y);
        // Uses the surface height at the node, plus a random lift, where the stones pattern uses
        // the ground height.
        const float height = m_segment->getSurfaceHeight(at) + randomFloatRange(kGatherHeightMin, kGatherHeightMax);
        emitPatternGatherParticle(*m_segment, m_gatherAnims, gatherPoint(node, centre), height,
            gatherColor(randomFloat01()));
    }
}

void APatternWater::update(float dt)
{
    if (m_segment == nullptr)
        return;
    // Runs once, on the first update with time passing, after either parseExtraArg or deserialize.
    if (m_restored && dt > 0.0f) {
        m_restored = false;
        trackOnMap();
        claimFlowers();
    }
    // Runs every frame but returns at once unless the deletion count has changed.
    forgetDeletedFlowers();
    if (stepGathering(dt, kHoldDistance))
        emitGatherParticles();
}

// [SECTION] Looks

uint32_t APatternWater::paletteColor(int32_t column, float rowFraction) const
{
    return patternPaletteColor(m_palette, column, rowFraction);
}

uint32_t APatternWater::gatherColor(float rowFraction) const
{
    // The gathering column colour is mixed toward white by kWhiteShare.
    return Color::lerp(Color::fromPacked(paletteColor(kGatherColumn, rowFraction)), kColorWhite, kWhiteShare).packed();
}

Color APatternWater::getColorAtHeight(float height) const
{
    // A height of kPaletteHeightRange / 2 gives row fraction 0.5.
    return Color::fromPacked(gatherColor(height / kPaletteHeightRange));
}

void APatternWater::emitParticle(glm::vec2 point, float height)
{
    if (m_segment == nullptr)
        return;
    const uint32_t flags = randomBool() ? kParticleAnimLifetime | kParticleMirror : kParticleAnimLifetime;
    // The effect sits 25 to 75 units above the given height, with a scale from 0.7 to 1.0 and a
    // speed from 0.6 to 1.0; about half the effects are mirrored.
    const float depth = height + 25.0f + 50.0f * randomFloat01();
    const float angle = randomAngle();
    const float scale = 0.7f + 0.3f * randomFloat01();
    const float speed = 0.6f + 0.4f * randomFloat01();
    const uint32_t color = paletteColor(kEffectColumn, randomFloat01());
    const XKImageAnimation* animation = pickPatternAnimation(m_effectAnims);
    // If no effect animation is loaded, nothing is spawned.
    if (animation != nullptr)
        m_segment->m_particles.spawn(flags, point, depth, angle, scale, speed, color, animation);
}

// [SECTION] Scene cache

bool APatternWater::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!APattern::deserialize(record, strings))
        return false;
    // Flowers are not placed again: they return as saved objects, and the first update claims them
    // by their homes.
    loadAssets();
    m_restored = true;
    return true;
}
