// Exits of a world segment: entrances, gates, spheres and sub-entrances, the spawn
// points and the respawn rule, and the placement of the avatar by each entry mode
// (see world_segment.h).
#include "segment/world_segment.h"

#include "core/log.h"
#include "creatures/rhetor.h"
#include "objects/avatar.h"
#include "objects/entrance.h"
#include "objects/object_desc_manager.h"
#include "scenery/gate.h"
#include "scenery/pyramid3d.h"
#include "scenery/sphere3d.h"
#include "scenery/sub_entrance.h"
#include "streaming/save_slot_manager.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// kPi and kTwoPi serve normaliseOnce and turn a facing that points away from a sphere into one
// that points at it.
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
// These are stored in the avatar's m_arrivalDuration just before setState(kAvatarStateArrival, 0);
// a sub-entrance arrival uses 0 instead.
constexpr float kEntranceArrivalDuration = 0.3f;
constexpr float kGateArrivalDuration = 0.125f;
constexpr float kGateArrivalDistance = 120.0f;   // world units from the gate
constexpr float kGateArrivalHeightBand = 80.0f;  // the arrival point lies within this of the gate's height
constexpr int32_t kGateArrivalTries = 64;        // directions tried before standing on the gate
constexpr float kGateFreeRadius = 500.0f;        // a spawn point this far from every gate can take one
constexpr float kGateClearRadius = 400.0f;       // soft scenery cleared around a new gate
// Arrivals beside a sphere stand this far outside its trigger (which reaches the
// trigger's radius plus the avatar's body), so that the avatar is not carried off
// again at once and the player chooses where to go.
constexpr float kSphereArrivalClearance = 20.0f; // world units
constexpr float kSubEntranceStep = 60.0f;        // arrivals stand this far out of the opening
// getRespawnPoint uses this group. A chosen start point within 100 units of a gate is replaced by
// a point 350 units from that gate. Only an entrance within 1400 units of the gate sets that
// direction. Up to 16 random directions are then tried until the ground lies within 100 units of
// the start point's height.
constexpr float kRespawnGateReach = 100.0f;      // a start point this close to a gate moves away from it
constexpr float kRespawnEntranceReach = 1400.0f;
constexpr float kRespawnGateDistance = 350.0f;
constexpr float kRespawnHeightBand = 100.0f;
constexpr int32_t kRespawnRetries = 16;

// Objects without a name never match, whatever name is searched for.
bool nameEquals(AGameObject& object, const std::string& name)
{
    return object.hasName() && name == object.getName();
}

// The height is dropped, so every distance in this file is measured on the ground plane.
glm::vec2 centreOf(const AGameObject& object)
{
    return {object.m_position.x, object.m_position.y};
}

// World units from a sphere's centre to the avatar arriving beside it.
float sphereArrivalDistance(const AAvatar& avatar)
{
    // The result is always 20 units beyond the point where the trigger reaches the avatar's body,
    // whatever the trigger and body radii are.
    return ASphere3d::kTriggerRadius + avatar.m_body.radius + kSphereArrivalClearance;
}

// Into [-pi, pi] by adding or subtracting one turn.
float normaliseOnce(float angle)
{
    // Only one turn is added or taken away. An angle within one turn of the range comes out inside
    // it: 4.0 becomes 4.0 - 6.283 = -2.283. An angle of 10.0 would still be outside after one step
    // (3.717).
    if (angle > kPi)
        return angle - kTwoPi;
    if (angle < -kPi)
        return angle + kTwoPi;
    return angle;
}

// Movement is set to the facing as well, so the avatar sets off the way it looks on arrival.
void setFacing(AAvatar& avatar, float angle)
{
    avatar.m_facingAngle = angle;
    avatar.m_movementAngle = angle;
}

} // namespace

// [SECTION] Registration and notices

void AWorldSegment::sendMessage(AGameObject* object, int32_t code)
{
    m_messageSender = nullptr; // the scene itself sends
    object->onMessage(code);
}

// Null is ignored. Unlike the other exits there is no duplicate check here. Each entrance is
// retained, linked back to this segment and put into the quad tree, so spatial queries can find
// it.
void AWorldSegment::addEntrance(AEntrance* entrance)
{
    if (entrance == nullptr)
        return;
    m_entrances.append(entrance);
    entrance->retain();
    entrance->m_segment = this;
    m_quadTree.insertObject(entrance);
}

void AWorldSegment::addGate(AGate* gate, bool /*preload*/)
{
    // The world manager resolves the gate's destination once streaming keeps a
    // registry of zones; until then the gate is only kept.
    if (gate != nullptr && std::find(m_gates.begin(), m_gates.end(), gate) == m_gates.end())
        m_gates.push_back(gate);
}

// Insertion order is kept and matters: touchFirstSphere uses the front sphere, and sphere lookups
// take the first match.
void AWorldSegment::addSphere(ASphere3d* sphere)
{
    if (sphere != nullptr && std::find(m_spheres.begin(), m_spheres.end(), sphere) == m_spheres.end())
        m_spheres.push_back(sphere);
}

void AWorldSegment::addSubEntrance(ASubEntrance* subEntrance)
{
    if (subEntrance != nullptr &&
        std::find(m_subEntrances.begin(), m_subEntrances.end(), subEntrance) == m_subEntrances.end())
        m_subEntrances.push_back(subEntrance);
}

// Messages go to gates, then spheres, then sub-entrances. The size is read again on each step, so
// exits registered during the loop are notified too.
void AWorldSegment::notifyExitsEntered()
{
    // By index: a handler may register or drop exits.
    for (size_t i = 0; i < m_gates.size(); ++i)
        sendMessage(m_gates[i], kMessageExitsEntered);
    for (size_t i = 0; i < m_spheres.size(); ++i)
        sendMessage(m_spheres[i], kMessageExitsEntered);
    for (size_t i = 0; i < m_subEntrances.size(); ++i)
        sendMessage(m_subEntrances[i], kMessageExitsEntered);
}

// Spheres get no message here. Every enter* method calls this once the avatar stands in its final
// place.
void AWorldSegment::notifyExits()
{
    for (size_t i = 0; i < m_gates.size(); ++i)
        sendMessage(m_gates[i], kMessageGateNotice);
    for (size_t i = 0; i < m_subEntrances.size(); ++i)
        sendMessage(m_subEntrances[i], kMessageSubEntranceNotice);
}

void AWorldSegment::touchFirstSphere()
{
    if (!m_spheres.empty())
        sendMessage(m_spheres.front(), kMessageTouch);
}

// Pairs are appended to out, which is never cleared, and duplicates are kept. Gates and
// sub-entrances give only a scene with an empty zone. Spheres of kinds 5, 7, 8 and 9 are left out,
// as is any exit with no destination scene.
void AWorldSegment::getExitDestinations(std::vector<std::pair<std::string, std::string>>& out) const
{
    for (const AGate* gate : m_gates) {
        if (!gate->m_destScene.empty())
            out.emplace_back(gate->m_destScene, std::string());
    }
    for (const ASphere3d* sphere : m_spheres) {
        const int32_t kind = sphere->m_kind;
        if (kind == 5 || kind == 7 || kind == 8 || kind == 9 || sphere->m_destScene.empty())
            continue;
        out.emplace_back(sphere->m_destScene, sphere->m_destZone);
    }
    for (const ASubEntrance* subEntrance : m_subEntrances) {
        if (!subEntrance->m_destScene.empty())
            out.emplace_back(subEntrance->m_destScene, std::string());
    }
}

// Nothing is recorded unless both the save slot manager and a current slot exist.
void AWorldSegment::markSolved()
{
    ASaveSlotManager* slots = ASaveSlotManager::instance();
    if (slots != nullptr && slots->currentSlot() != nullptr)
        slots->currentSlot()->markSceneSolved(m_definitionName);
}

// [SECTION] Spawn points and the respawn rule

void AWorldSegment::addSpawnPointKind1(glm::vec2 p)
{
    // Start points and gate points are kept in separate lists. The kind field records which list a
    // point came from.
    m_startPoints.push_back({p.x, p.y, kSpawnKindStart});
}

void AWorldSegment::addSpawnPointKind2(glm::vec2 p)
{
    m_gatePoints.push_back({p.x, p.y, kSpawnKindGate});
}

ASpawnPoint AWorldSegment::getLastSpawnPoint() const
{
    // With no start points the origin is returned, so callers always get a position.
    return m_startPoints.empty() ? ASpawnPoint{0.0f, 0.0f, kSpawnKindStart} : m_startPoints.back();
}

AEntrance* AWorldSegment::findEntrance(std::string_view name) const
{
    for (AGameObject* object : m_entrances.objects()) {
        if (object->hasName() && name == object->getName())
            return static_cast<AEntrance*>(object);
    }
    return nullptr;
}

// A name that is not found clears any entrance remembered before.
void AWorldSegment::rememberEntrance(std::string_view name)
{
    m_entryEntrance = findEntrance(name);
}

// The match is on m_entryName, not the object name, and the first sub-entrance in registration
// order wins.
void AWorldSegment::rememberSubEntrance(std::string_view name)
{
    m_entrySubEntrance = nullptr;
    for (ASubEntrance* subEntrance : m_subEntrances) {
        if (subEntrance->m_entryName == name) {
            m_entrySubEntrance = subEntrance;
            return;
        }
    }
}

// Where there is no ground sample the height is taken as 0.
float AWorldSegment::sampleHeightAt(glm::vec2 p) const
{
    const AGroundPoint* sample = getGroundPoint(p.x, p.y);
    return sample != nullptr ? static_cast<float>(sample->height) : 0.0f;
}

// The entry reference is the entrance if set, else the sub-entrance, else the gate. With a
// reference, the nearest start point is chosen. With none, the last start point is used. With no
// start points, r stays at the origin either way.
ASpawnPoint AWorldSegment::getRespawnPoint() const
{
    ASpawnPoint r{0.0f, 0.0f, kSpawnKindStart};
    const AGameObject* reference = m_entryEntrance != nullptr ? m_entryEntrance
        : m_entrySubEntrance != nullptr                       ? m_entrySubEntrance
                                                              : m_entryGate;
    if (reference == nullptr) {
        r = getLastSpawnPoint();
    } else {
        float best = std::numeric_limits<float>::max();
        for (const ASpawnPoint& point : m_startPoints) {
            const float d = glm::distance(glm::vec2(point.x, point.y), centreOf(*reference));
            // The strict comparison keeps the earlier point when two are equally near.
            if (d < best) {
                best = d;
                r = point;
            }
        }
    }
    const glm::vec2 rp{r.x, r.y};
    const AGate* gate = nullptr;
    // This takes the first registered gate within reach, not the nearest one.
    for (const AGate* candidate : m_gates) {
        if (glm::distance(centreOf(*candidate), rp) < kRespawnGateReach) {
            gate = candidate;
            break;
        }
    }
    if (gate == nullptr)
        return r;
    const glm::vec2 t = centreOf(*gate);
    glm::vec2 q;
    const AEntrance* entrance = findNearestEntrance(t, nullptr);
    if (entrance != nullptr && glm::distance(centreOf(*entrance), t) <= kRespawnEntranceReach) {
        // The point is stepped back against the entrance's link direction. For example, a gate at
        // (1000, 0) with link direction (1, 0) gives (650, 0).
        q = t - kRespawnGateDistance * entrance->m_linkDirection;
    } else {
        const float a = randomAngle();
        q = t + kRespawnGateDistance * glm::vec2(std::cos(a), std::sin(a));
    }
    const float hr = sampleHeightAt(rp);
    float hq = sampleHeightAt(q);
    // The loop stops once the height difference is within 100, or after 16 retries. In the second
    // case the last q is returned even if its ground is still out of band. The start point's kind
    // is kept.
    for (int32_t retry = 0; retry < kRespawnRetries && std::fabs(hr - hq) > kRespawnHeightBand; ++retry) {
        const float a = randomAngle();
        q = t + kRespawnGateDistance * glm::vec2(std::cos(a), std::sin(a));
        hq = sampleHeightAt(q);
    }
    return {q.x, q.y, r.kind};
}

// [SECTION] Avatar placement

void AWorldSegment::moveAvatarTo(AAvatar& avatar, glm::vec2 p, float height)
{
    avatar.setPosition({p.x, p.y, height});
    // The quad tree is updated only when m_node is set, so an avatar that was never inserted is
    // only moved.
    if (avatar.m_node != nullptr)
        m_quadTree.updateObject(&avatar);
}

// The reset message goes out before the avatar is inserted. All three entry references are cleared
// so that each enter* method sets only its own. With a null avatar, the exits are still cleared
// and notified.
void AWorldSegment::placeAvatar(AAvatar* avatar)
{
    if (avatar != nullptr)
        sendMessage(avatar, kMessageAvatarReset);
    m_avatarPlaced = true;
    m_avatar = avatar;
    if (avatar != nullptr) {
        m_quadTree.insertObject(avatar);
        avatar->m_segment = this;
        avatar->updatePalette();
    }
    m_entryEntrance = nullptr;
    m_entrySubEntrance = nullptr;
    m_entryGate = nullptr;
    notifyExitsEntered();
}

// An empty name goes straight to the last spawn point. A name that is not found logs an error,
// then falls back the same way.
void AWorldSegment::enterByEntrance(AAvatar* avatar, const std::string& name)
{
    placeAvatar(avatar);
    if (avatar == nullptr)
        return;
    if (!name.empty()) {
        if (AEntrance* entrance = findEntrance(name)) {
            m_entryEntrance = entrance;
            entrance->setArrived(avatar);
            const glm::vec2 p = centreOf(*entrance);
            moveAvatarTo(*avatar, p, getGroundHeight(p));
            // The avatar faces against the link direction: a link of (0, 1) gives atan2(-1, 0) =
            // -pi/2.
            setFacing(*avatar, std::atan2(-entrance->m_linkDirection.y, -entrance->m_linkDirection.x));
            avatar->m_arrivalDuration = kEntranceArrivalDuration;
            avatar->setState(kAvatarStateArrival, 0);
            notifyExits();
            return;
        }
        logError("Entrance '%s' not found, configuration error!\n", name.c_str());
    }
    const ASpawnPoint spawn = getLastSpawnPoint();
    moveAvatarTo(*avatar, {spawn.x, spawn.y}, getGroundHeight(spawn.x, spawn.y));
    notifyExits();
}

AGate* AWorldSegment::enterByGate(AAvatar* avatar, const std::string& name)
{
    placeAvatar(avatar);
    AGameObject* gate = nullptr;
    if (!name.empty()) {
        // findObject can return any named object. The class is checked only at the end, after the
        // avatar has been placed.
        gate = findObject(name);
        if (gate == nullptr)
            logError("Incorrect name setup for gate! %s %s\n", name.c_str(), m_definitionName.c_str());
    }
    AObjectDescManager* descs = AObjectDescManager::instance();
    if (gate == nullptr) {
        // A room with one way in has its storytellers replaced by pyramids.
        if (m_entrances.size() == 1 && descs != nullptr) {
            std::vector<AGameObject*> storytellers;
            getDynamicObjectsOfType(ARhetor::kTypeId, storytellers);
            for (AGameObject* storyteller : storytellers) {
                const glm::vec2 at = centreOf(*storyteller);
                const bool solved =
                    storyteller->m_classId == ARhetor::kClassId && static_cast<ARhetor*>(storyteller)->m_solvesScene;
                sendMessage(storyteller, kMessageStorytellerLeave);
                removeDynamicObject(storyteller);
                AGameObject* pyramid = descs->createGameObject(descs->getObjectDesc("pyramid1"), at, this, "");
                if (pyramid == nullptr)
                    continue;
                if (solved && pyramid->m_classId == APyramid3d::kClassId)
                    static_cast<APyramid3d*>(pyramid)->m_solved = true;
                // Ownership passes to the segment only when addObject succeeds; otherwise the
                // pyramid is deleted here.
                if (!addObject(pyramid, true))
                    delete pyramid;
            }
        }
        // A spawn point without a gate near it takes a new gate.
        const ASpawnPoint* free = nullptr;
        // Points are searched newest first: gate points before start points. The first point with
        // no gate within 500 units is taken.
        for (auto it = m_gatePoints.rbegin(); it != m_gatePoints.rend() && free == nullptr; ++it) {
            if (pickRandomObjectNear({it->x, it->y}, 0.0f, kGateFreeRadius, AGate::kTypeId) == nullptr)
                free = &*it;
        }
        for (auto it = m_startPoints.rbegin(); it != m_startPoints.rend() && free == nullptr; ++it) {
            if (pickRandomObjectNear({it->x, it->y}, 0.0f, kGateFreeRadius, AGate::kTypeId) == nullptr)
                free = &*it;
        }
        glm::vec2 spawnAt{0.0f};
        bool spawn = true;
        if (free != nullptr) {
            spawnAt = {free->x, free->y};
        } else {
            logError("Failed to find valid location for gate! Re-using old gate. %s %s\n", m_definitionName.c_str(),
                m_zoneName.c_str());
            // When no free point exists, the first registered gate is reused. With no gates at
            // all, a new gate is made at the origin, since spawnAt is still (0, 0).
            if (!m_gates.empty()) {
                gate = m_gates.front();
                spawn = false;
            } else {
                logError("Failed to remap gate, spawning gate randomly! %s %s\n", m_definitionName.c_str(),
                    m_zoneName.c_str());
            }
        }
        if (spawn) {
            // Soft scenery within 400 units is cleared before the gate is made.
            clearSoftSceneryInRadius(spawnAt, kGateClearRadius);
            AGameObject* created =
                descs != nullptr ? descs->createGameObject(descs->getObjectDesc("gate"), spawnAt, this, "") : nullptr;
            if (created != nullptr) {
                created->getName();
                addDynamicObject(created, true);
                gate = created;
            }
        }
    }
    if (gate != nullptr && avatar != nullptr) {
        // 120 units from the gate, in a direction whose ground lies near the gate's
        // height; after kGateArrivalTries directions the avatar stands on the gate.
        const glm::vec2 g = centreOf(*gate);
        // The first try keeps the avatar's current facing, and later tries use random angles. For
        // example, with the gate at height 50 and ground at 110, dh is 60, which is inside the 80
        // band and accepted.
        float a = avatar->m_facingAngle;
        glm::vec2 k = g;
        bool found = false;
        for (int32_t attempt = 0; attempt < kGateArrivalTries; ++attempt) {
            k = g + kGateArrivalDistance * glm::vec2(std::cos(a), std::sin(a));
            const float dh = sampleHeightAt(k) - gate->m_position.z;
            if (dh >= -kGateArrivalHeightBand && dh <= kGateArrivalHeightBand) {
                found = true;
                break;
            }
            a = randomAngle();
        }
        if (!found)
            k = g;
        moveAvatarTo(*avatar, k, sampleHeightAt(k));
        // The avatar faces away from the gate, along the offset. atan2 of sin and cos brings the
        // angle into [-pi, pi]: a = 4.0 gives -2.283. If every try failed, the avatar stands on
        // the gate, facing the last random angle.
        setFacing(*avatar, std::atan2(std::sin(a), std::cos(a)));
        avatar->m_arrivalDuration = kGateArrivalDuration;
        avatar->setState(kAvatarStateArrival, 0);
        sendMessage(gate, kMessageGateNotice);
    }
    notifyExits();
    if (gate == nullptr)
        return nullptr;
    // An object found by name that is not a gate is used for placement. However, null is returned
    // and m_entryGate stays null.
    if (gate->m_classId != AGate::kClassId) {
        logError("Gate object has wrong class id\n");
        return nullptr;
    }
    m_entryGate = gate;
    return static_cast<AGate*>(gate);
}

// Spheres are matched by object name. With no match, the avatar stays where placeAvatar left it,
// and no exit notice is sent.
void AWorldSegment::enterBySphere(AAvatar* avatar, const std::string& name)
{
    placeAvatar(avatar);
    if (avatar == nullptr)
        return;
    ASphere3d* sphere = nullptr;
    for (ASphere3d* candidate : m_spheres) {
        if (nameEquals(*candidate, name)) {
            sphere = candidate;
            break;
        }
    }
    if (sphere == nullptr)
        return;
    // Seated beside the sphere, the sitting animation already at its last frame.
    avatar->resetState();
    avatar->setState(kAvatarStateSphereArrival, 1);
    avatar->m_cursor.setLastFrame();
    const glm::vec2 s = centreOf(*sphere);
    float facing;
    // With m_spawnEntry set, the avatar goes to the last spawn point and faces the sphere.
    // Otherwise it lands in a random direction beside the sphere and faces its centre. For
    // example, f = 0 puts it on the +x side with facing pi.
    if (sphere->m_spawnEntry) {
        const ASpawnPoint spawn = getLastSpawnPoint();
        avatar->moveTo(spawn.x, spawn.y);
        facing = std::atan2(s.y - spawn.y, s.x - spawn.x);
    } else {
        const float f = randomAngle();
        const glm::vec2 p = s + sphereArrivalDistance(*avatar) * glm::vec2(std::cos(f), std::sin(f));
        moveAvatarTo(*avatar, p, sampleHeightAt(p));
        facing = f + kPi;
    }
    // On the ground where it lands: taking the height before the move left an
    // avatar placed at the start point at the height of where it stood before.
    avatar->setZ(sampleHeightAt(centreOf(*avatar)));
    setFacing(*avatar, normaliseOnce(facing));
    notifyExits();
}

void AWorldSegment::enterBySphereIndex(AAvatar* avatar, int32_t cluster, int32_t world)
{
    placeAvatar(avatar);
    if (avatar == nullptr)
        return;
    for (ASphere3d* sphere : m_spheres) {
        // Both indices must match, and the first such sphere is used. With none, the avatar goes
        // to the last spawn point.
        if (sphere->m_clusterIndex != cluster || sphere->m_worldIndex != world)
            continue;
        avatar->resetToState10();
        const float f = randomAngle();
        const glm::vec2 p = centreOf(*sphere) + sphereArrivalDistance(*avatar) * glm::vec2(std::cos(f), std::sin(f));
        moveAvatarTo(*avatar, p, sampleHeightAt(p));
        setFacing(*avatar, normaliseOnce(f + kPi));
        notifyExits();
        return;
    }
    const ASpawnPoint spawn = getLastSpawnPoint();
    moveAvatarTo(*avatar, {spawn.x, spawn.y}, sampleHeightAt({spawn.x, spawn.y}));
    notifyExits();
}

ASubEntrance* AWorldSegment::enterBySubEntrance(AAvatar* avatar, const std::string& name)
{
    placeAvatar(avatar);
    ASubEntrance* subEntrance = nullptr;
    // A name that is empty or not found falls back to the first registered sub-entrance. When
    // there are none, null is returned and no notices are sent.
    if (!name.empty()) {
        for (ASubEntrance* candidate : m_subEntrances) {
            if (candidate->m_entryName == name) {
                subEntrance = candidate;
                break;
            }
        }
    }
    if (subEntrance == nullptr) {
        if (m_subEntrances.empty())
            return nullptr;
        subEntrance = m_subEntrances.front();
    }
    m_entrySubEntrance = subEntrance;
    glm::vec2 p = centreOf(*subEntrance);
    // A sub-entrance that is not free puts the avatar 60 units out along m_direction. It is then
    // snapped to the centre of the nearest Voronoi cell, if one is found.
    if (!subEntrance->m_free) {
        p += kSubEntranceStep * glm::vec2(std::cos(subEntrance->m_direction), std::sin(subEntrance->m_direction));
        if (const AVoronoiCell* cell = m_voronoiGraph.findNearestCell(p))
            p = cell->m_centre;
    }
    if (avatar != nullptr) {
        moveAvatarTo(*avatar, p, sampleHeightAt(p));
        // The facing is unchanged, only brought into [-pi, pi].
        setFacing(*avatar, std::atan2(std::sin(avatar->m_facingAngle), std::cos(avatar->m_facingAngle)));
        avatar->m_arrivalDuration = 0.0f;
        avatar->setState(kAvatarStateArrival, 0);
    }
    notifyExits();
    sendMessage(subEntrance, kMessageSubEntranceNotice);
    queueMapMarker(subEntrance);
    // The class is checked only after the avatar was placed, the notices were sent and the map
    // marker was queued.
    if (subEntrance->m_classId != ASubEntrance::kClassId) {
        logError("ASubEntrance object has wrong class id\n");
        return nullptr;
    }
    return subEntrance;
}

// No entry reference is set, so a later getRespawnPoint falls back to the last start point.
void AWorldSegment::enterAtPoint(AAvatar* avatar, glm::vec2 p)
{
    placeAvatar(avatar);
    if (avatar != nullptr)
        moveAvatarTo(*avatar, p, getGroundHeight(p));
    notifyExits();
}
