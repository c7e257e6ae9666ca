// The cat (see cat.h): set-up, the two drawn layers and the rest state.
#include "creatures/cat.h"

#include "core/log.h"
#include "core/random.h"
#include "creatures/creature_codes.h"
#include "objects/game_object_desc.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "segment/world_segment.h"

#include <string>

// [SECTION] Construction

ACat::ACat()
{
    // Both base pointers aim at the cat's own members from construction on; init points m_cursor
    // at the body cursor again.
    m_stateMachine = &m_states;
    m_cursor = &m_bodyCursor;
}

// Every pointer into the cat's members is cleared and both animations are released; the cursors
// and the state machine are members and go with the object.
ACat::~ACat()
{
    m_animation = nullptr;
    m_bodyLayer = nullptr;
    m_tailLayer = nullptr;
    m_bodyCursor.animation = nullptr;
    m_tailCursor.animation = nullptr;
    m_idleAnim.release();
    m_wagAnim.release();
    m_stateMachine = nullptr;
    m_cursor = nullptr;
}

void ACat::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AAnimal::setup(desc, position, segment);
    m_typeId = kTypeId;
    choosePalette(desc);
    init(graphicsFolder(desc, kCatGraphicsFallback));
    // The heading uses the segment's own random stream when a segment is given, and the global one
    // otherwise.
    m_heading = segment != nullptr ? segment->m_random.floatRange(0.0f, kCatHeadingSpread)
                                   : randomFloatRange(0.0f, kCatHeadingSpread);
}

void ACat::init(const std::string& folder)
{
    loadEffects();
    m_states.addState(CatState::kRest, AStateCallback::bind(this, &ACat::stateRest));
    addSharedStates(m_states);
    // No extra slash follows a folder that ends in one: "data/animations/cat/" gives
    // "data/animations/cat/idle", and "cats" gives "cats/idle".
    const std::string separator = !folder.empty() && folder.back() == '/' ? "" : "/";
    // Released before loading, so a second init, as in a record read after set-up, keeps none of
    // the first one's frames.
    m_idleAnim.release();
    m_wagAnim.release();
    m_idleAnim.load(folder + separator + kCatIdleFolder);
    m_wagAnim.load(folder + separator + kCatWagFolder);
    m_bodyLayer = &m_idleAnim;
    m_tailLayer = &m_wagAnim;
    m_bodyCursor = XKAnimationCursor{};
    m_bodyCursor.start(m_idleAnim.group);
    m_tailCursor = XKAnimationCursor{};
    m_tailCursor.start(m_wagAnim.group);
    // draw and drawShadow test only this pointer, so clearing it hides both layers at once.
    m_animation = m_bodyLayer;
    m_cursor = &m_bodyCursor;
    m_baseColor = m_bodyPalette != nullptr ? Color::fromPacked(m_bodyPalette[0]) : kColorWhite;
    m_states.setCurrentState(CatState::kRest);
    m_stateTime = 0.0f;
}

// [SECTION] Record

bool ACat::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    return serializeHead(record, kCatRecordSize, strings);
}

bool ACat::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    m_classId = kClassId;
    if (!deserializeHead(record, kCatRecordSize, strings))
        return false;
    // A mismatched type id is logged and overwritten; the read still succeeds.
    if (m_typeId != kTypeId) {
        logError("ACat record gives type id %u, %u taken.\n", static_cast<unsigned>(m_typeId),
            static_cast<unsigned>(kTypeId));
        m_typeId = kTypeId;
    }
    // The record keeps no graphics folder: the default one is that of the data set's
    // one cat descriptor.
    init(kCatGraphicsFallback);
    return true;
}

// [SECTION] Palette

void ACat::updatePalette()
{
    AAnimal::updatePalette();
    // The split reads m_palette, so it must follow the base update.
    splitPalette();
}

void ACat::splitPalette()
{
    m_bodyPalette = m_palette;
    m_tailPalette = m_palette;
    if (m_palette == nullptr || m_colorTable == nullptr)
        return;
    // The tail needs colours up to index 4, so a width of 5 or more moves it there; a width of 4
    // or less leaves it on the body's colours and logs it.
    if (m_colorTable->getW() > kCatTailColorIndex) {
        m_tailPalette = m_palette + kCatTailColorIndex;
        return;
    }
    logError("Cat colour table %s has %d colours, fewer than the tail needs (%d); the tail takes the body's.\n",
        m_colorTable->getName().c_str(), m_colorTable->getW(), kCatTailColorIndex + 1);
}

// [SECTION] Drawing

void ACat::draw()
{
    if (m_animation == nullptr)
        return;
    drawBody(m_bodyLayer, &m_bodyCursor, m_bodyPalette);
    drawBody(m_tailLayer, &m_tailCursor, m_tailPalette);
}

void ACat::drawShadow()
{
    if (m_animation == nullptr)
        return;
    drawBodyShadow(m_bodyLayer, &m_bodyCursor);
    drawBodyShadow(m_tailLayer, &m_tailCursor);
}

// [SECTION] States

void ACat::stateRest(float dt)
{
    // The body loops every tick. While the wait is positive the tail holds; when dt overruns it,
    // e.g. 0.05 left and dt 0.1, the wait clamps to 0 and the tail restarts from its first frame.
    // Otherwise the tail plays, and when it finishes a new wait in [1, 10) s begins.
    m_bodyCursor.advance(dt);
    if (m_stateTime > 0.0f) {
        m_stateTime -= dt;
        if (m_stateTime <= 0.0f) {
            m_stateTime = 0.0f;
            m_tailCursor.start(m_tailCursor.animation);
        }
        return;
    }
    m_tailCursor.advance(dt);
    if (m_tailCursor.isFinished())
        m_stateTime = randomFloatRange(kCatWagPauseMin, kCatWagPauseMax);
}
