// The silent, recording sound system (see silent_audio_backend.h).
#include "gameflow/silent_audio_backend.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace {

// vsnprintf truncates a longer formatted call to 511 characters.
constexpr size_t kCallTextSize = 512; // bytes per recorded call, terminator included

} // namespace

void XKSilentAudioBackend::note(const char* format, ...)
{
    // Nothing is formatted or stored until a test turns recording on.
    if (!m_recording)
        return;
    char text[kCallTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_calls.emplace_back(text);
}

void XKSilentAudioBackend::addEvent(const std::string& path, EventShape shape)
{
    // Linear search by path. A repeated path replaces the shape in place and keeps its index, so
    // event ids already handed out still name the same path.
    for (auto& [known, existing] : m_events)
        if (known == path) {
            existing = std::move(shape);
            return;
        }
    m_events.emplace_back(path, std::move(shape));
}

void XKSilentAudioBackend::addMusicEvent(const std::string& path)
{
    // Music events loop (oneShot false) and have no sustain cue. Parameter ids follow this order,
    // so "Intensity" is 0 and "Wind" is 4.
    addEvent(path, {false, false, {"Intensity", "Effect", "Track", "Subtrack", "Wind"}});
}

XKSilentAudioBackend::Instance* XKSilentAudioBackend::find(XKSoundInstanceId id)
{
    const auto found = m_instances.find(id);
    return found != m_instances.end() ? &found->second : nullptr;
}

const XKSilentAudioBackend::Instance* XKSilentAudioBackend::find(XKSoundInstanceId id) const
{
    const auto found = m_instances.find(id);
    return found != m_instances.end() ? &found->second : nullptr;
}

void XKSilentAudioBackend::load(const std::string& manifestPath)
{
    note("load %s", manifestPath.c_str());
    // With deferred loading, m_loaded keeps its value until setLoaded(true).
    if (m_loadsAtOnce)
        m_loaded = true;
}

void XKSilentAudioBackend::unload()
{
    note("unload");
    // Every instance is dropped at once, and no stop or release is recorded for them.
    m_instances.clear();
    m_loaded = false;
}

XKSoundEventId XKSilentAudioBackend::findEvent(std::string_view path)
{
    // Events are found only while loaded, however many were added. The id is the event's index in
    // m_events.
    if (!m_loaded)
        return kNoSoundEvent;
    for (size_t i = 0; i < m_events.size(); ++i)
        if (m_events[i].first == path)
            return static_cast<XKSoundEventId>(i);
    return kNoSoundEvent;
}

int XKSilentAudioBackend::getInstanceCount(XKSoundEventId event) const
{
    int count = 0;
    for (const auto& [id, instance] : m_instances)
        count += instance.event == event;
    return count;
}

bool XKSilentAudioBackend::isOneShot(XKSoundEventId event) const
{
    // An out-of-range id counts as one-shot, whereas hasSustainCue answers false for it.
    return event < 0 || static_cast<size_t>(event) >= m_events.size() || m_events[static_cast<size_t>(event)].second.oneShot;
}

bool XKSilentAudioBackend::hasSustainCue(XKSoundEventId event) const
{
    return event >= 0 && static_cast<size_t>(event) < m_events.size()
        && m_events[static_cast<size_t>(event)].second.sustainCue;
}

XKSoundInstanceId XKSilentAudioBackend::getFirstInstance(XKSoundEventId event) const
{
    for (const auto& [id, instance] : m_instances)
        if (instance.event == event)
            return id; // the map keeps creation order
    return kNoSoundInstance;
}

XKSoundInstanceId XKSilentAudioBackend::createInstance(XKSoundEventId event)
{
    if (event < 0 || static_cast<size_t>(event) >= m_events.size())
        return kNoSoundInstance;
    // Ids start at 1 and are never reused, even after their instances are erased.
    const XKSoundInstanceId id = m_nextInstance++;
    // operator[] creates the instance with its defaults: stopped, not ready, volume 1, not
    // released.
    m_instances[id].event = event;
    note("create %s #%u", m_events[static_cast<size_t>(event)].first.c_str(), id);
    return id;
}

bool XKSilentAudioBackend::isValid(XKSoundInstanceId instance) const
{
    return find(instance) != nullptr;
}

bool XKSilentAudioBackend::isReady(XKSoundInstanceId id) const
{
    const Instance* instance = find(id);
    return instance != nullptr && instance->ready;
}

void XKSilentAudioBackend::set3DPosition(XKSoundInstanceId id, const glm::vec3& position)
{
    // The position is only recorded, never stored, and calls for unknown ids leave no line.
    if (find(id) != nullptr)
        note("position #%u %g %g %g", id, position.x, position.y, position.z);
}

XKSoundParameterId XKSilentAudioBackend::findParameter(XKSoundInstanceId id, std::string_view name) const
{
    const Instance* instance = find(id);
    if (instance == nullptr)
        return kNoSoundParameter;
    // The instance's event was range-checked when the instance was created. addEvent only appends
    // or replaces, so the index still holds.
    const std::vector<std::string>& names = m_events[static_cast<size_t>(instance->event)].second.parameters;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return static_cast<XKSoundParameterId>(i);
    return kNoSoundParameter;
}

void XKSilentAudioBackend::setParameter(XKSoundInstanceId id, XKSoundParameterId parameter, float value)
{
    Instance* instance = find(id);
    if (instance == nullptr)
        return;
    const std::vector<std::string>& names = m_events[static_cast<size_t>(instance->event)].second.parameters;
    // A parameter id outside the event's list is ignored and not recorded.
    if (parameter < 0 || static_cast<size_t>(parameter) >= names.size())
        return;
    const std::string& name = names[static_cast<size_t>(parameter)];
    // Values are stored by name, which is how parameterValue looks them up.
    instance->parameters[name] = value;
    note("parameter #%u %s %g", id, name.c_str(), value);
}

void XKSilentAudioBackend::setVolume(XKSoundInstanceId id, float volume)
{
    if (Instance* instance = find(id)) {
        instance->volume = volume;
        note("volume #%u %g", id, volume);
    }
}

void XKSilentAudioBackend::start(XKSoundInstanceId id)
{
    Instance* instance = find(id);
    if (instance == nullptr)
        return;
    // With a sustain cue, a started instance waits in kSustaining until triggerCue moves it to
    // kPlaying.
    instance->state = hasSustainCue(instance->event) ? XKSoundPlayback::kSustaining : XKSoundPlayback::kPlaying;
    note("start #%u", id);
}

void XKSilentAudioBackend::stop(XKSoundInstanceId id)
{
    Instance* instance = find(id);
    if (instance == nullptr)
        return;
    instance->state = XKSoundPlayback::kStopped;
    note("stop #%u", id);
    // A stopped instance that was already released is erased here; an unreleased one stays stopped
    // until release.
    endIfReleased(id);
}

void XKSilentAudioBackend::release(XKSoundInstanceId id)
{
    Instance* instance = find(id);
    if (instance == nullptr)
        return;
    instance->released = true;
    note("release #%u", id);
    // Nothing is heard, so a released one-shot has played out already.
    if (isOneShot(instance->event))
        instance->state = XKSoundPlayback::kStopped;
    endIfReleased(id);
}

void XKSilentAudioBackend::endIfReleased(XKSoundInstanceId id)
{
    const Instance* instance = find(id);
    // Erasing needs both conditions. Afterwards every call with that id does nothing, and isValid
    // answers false.
    if (instance != nullptr && instance->released && instance->state == XKSoundPlayback::kStopped)
        m_instances.erase(id);
}

XKSoundPlayback XKSilentAudioBackend::getPlaybackState(XKSoundInstanceId id) const
{
    const Instance* instance = find(id);
    // Unknown or erased ids read as stopped.
    return instance != nullptr ? instance->state : XKSoundPlayback::kStopped;
}

void XKSilentAudioBackend::triggerCue(XKSoundInstanceId id)
{
    Instance* instance = find(id);
    if (instance == nullptr)
        return;
    // A cue changes state only while sustaining; in any other state only the call is recorded.
    if (instance->state == XKSoundPlayback::kSustaining)
        instance->state = XKSoundPlayback::kPlaying;
    note("cue #%u", id);
}

void XKSilentAudioBackend::setListener(const glm::vec3& position)
{
    note("listener %g %g %g", position.x, position.y, position.z);
}

void XKSilentAudioBackend::update(float /*dt*/)
{
    // Every living instance, however new, becomes ready at the next update.
    for (auto& [id, instance] : m_instances)
        instance.ready = true;
    note("update");
}

void XKSilentAudioBackend::shutdown()
{
    // Unlike unload, shutdown clears the instances before recording its line.
    m_instances.clear();
    m_loaded = false;
    note("shutdown");
}

std::vector<XKSoundInstanceId> XKSilentAudioBackend::instancesOf(const std::string& path) const
{
    std::vector<XKSoundInstanceId> ids;
    for (const auto& [id, instance] : m_instances)
        if (m_events[static_cast<size_t>(instance.event)].first == path)
            ids.push_back(id);
    return ids;
}

float XKSilentAudioBackend::parameterValue(XKSoundInstanceId id, const std::string& name) const
{
    const Instance* instance = find(id);
    if (instance == nullptr)
        return std::numeric_limits<float>::quiet_NaN();
    const auto found = instance->parameters.find(name);
    return found != instance->parameters.end() ? found->second : std::numeric_limits<float>::quiet_NaN();
}

float XKSilentAudioBackend::volumeOf(XKSoundInstanceId id) const
{
    const Instance* instance = find(id);
    return instance != nullptr ? instance->volume : std::numeric_limits<float>::quiet_NaN();
}

void XKSilentAudioBackend::finish(XKSoundInstanceId id)
{
    if (Instance* instance = find(id)) {
        // Not recorded. A released instance is erased at once; an unreleased one stays, stopped.
        instance->state = XKSoundPlayback::kStopped;
        endIfReleased(id);
    }
}
