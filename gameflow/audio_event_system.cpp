// The sound event system (see audio_event_system.h).
#include "gameflow/audio_event_system.h"

#include "core/log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

namespace {

// Loops get this as timeLeft, so a silent loop never counts down: infinity minus any dt stays
// infinite, and such an instance ends only through stop.
constexpr float kForever = std::numeric_limits<float>::infinity();
constexpr XKSoundParameterId kReverbParameter = 0;

// Turns NaN and infinities into the fallback. This way setVolume(NaN) gives 0, and a NaN dt in
// update counts as no time passed.
float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// Positioned voices need one channel: a stereo file of a 3-D event is mixed down.
void mixDownToMono(XKPcmSound& sound)
{
    // Only stereo is converted; mono or other layouts are left as they are.
    if (sound.channels != 2)
        return;
    // Converting in place is sound: frame i reads samples 2i and 2i+1, which are never below i, so
    // it reads nothing already overwritten. For example, left 1000 and right -200 become 400.
    const size_t frames = sound.samples.size() / 2;
    for (size_t i = 0; i < frames; ++i)
        sound.samples[i] = static_cast<int16_t>((sound.samples[2 * i] + sound.samples[2 * i + 1]) / 2);
    sound.samples.resize(frames);
    sound.channels = 1;
}

} // namespace

// Built on the loading thread and handed over through the future. The outer vectors run parallel
// to manifest.events, and a music event keeps empty inner vectors because it is skipped before its
// files are read.
struct XKAudioEventSystem::LoadedSet {
    XKAudioManifest manifest;
    std::vector<std::vector<float>> durations;   // seconds, per event, per file
    std::vector<std::vector<XKSampleBufferId>> buffers; // the device's copies, per event, per file (0: none)
    std::unique_ptr<XKMusicMixer> music;
    XKSoundEventId musicEvent = kNoSoundEvent;
};

// Every voice starts unowned (-1). The two music blocks are sized once, frames times channels, so
// streamMusic never allocates.
XKAudioEventSystem::XKAudioEventSystem(std::unique_ptr<XKAudioOutput> output, bool openOnLoad)
    : m_output(std::move(output)), m_openOnLoad(openOnLoad)
{
    m_voiceOwners.fill(-1);
    m_mixBlock.assign(static_cast<size_t>(kMusicBlockFrames) * kMusicOutputChannels, 0.0f);
    m_streamBlock.assign(m_mixBlock.size(), 0);
}

// unload blocks on a load still in flight, so the loading thread has finished with the output
// before it is closed.
XKAudioEventSystem::~XKAudioEventSystem()
{
    shutdown();
}

// [SECTION] Loading

std::unique_ptr<XKAudioEventSystem::LoadedSet> XKAudioEventSystem::loadSet(std::string manifestPath,
    XKAudioOutput* output, bool open)
{
    // A set is returned even when the manifest fails. takeLoadedSet then yields no events but
    // still marks the system loaded.
    auto set = std::make_unique<LoadedSet>();
    // The device opens here: tens of milliseconds the game's first frames do not wait
    // for. The game's thread leaves the output alone until it takes the set.
    if (open && output != nullptr && !output->isOpen())
        output->openDevice(); // logs and stays closed without a device
    if (!loadAudioManifest(manifestPath, set->manifest))
        return set;
    // Sound files are named relative to the manifest's own folder.
    const std::filesystem::path folder = std::filesystem::path(manifestPath).parent_path();
    set->durations.resize(set->manifest.events.size());
    set->buffers.resize(set->manifest.events.size());
    for (size_t e = 0; e < set->manifest.events.size(); ++e) {
        const XKSoundEventDesc& event = set->manifest.events[e];
        if (event.mode == XKSoundPlayMode::kMusic) {
            // Only the first music event gets the mixer. Later ones remain events with no sounds
            // and no mixer.
            if (set->musicEvent == kNoSoundEvent)
                set->musicEvent = static_cast<XKSoundEventId>(e);
            else
                logError("Only one music event plays; %s stays silent\n", event.path.c_str());
            continue;
        }
        for (const std::string& file : event.files) {
            XKPcmSound sound;
            std::vector<uint8_t> bytes;
            const std::string path = (folder / file).string();
            // When reading or decoding fails, sound stays empty. A duration and buffer 0 are still
            // pushed, so both vectors stay index-aligned with event.files.
            if (readSoundFile(path, kMaxSoundFileBytes, bytes) && decodeOggVorbis(bytes, path, sound)
                && event.threeDimensional)
                mixDownToMono(sound);
            // The device copies the samples here, on the loading thread (the device's
            // context is the process's): the game's thread only takes the buffer.
            set->durations[e].push_back(sound.durationSeconds());
            // Buffer 0 means no device copy: no open device, or no samples.
            XKSampleBufferId buffer = 0;
            if (output != nullptr && output->isOpen() && !sound.samples.empty())
                buffer = output->createBuffer(sound);
            set->buffers[e].push_back(buffer);
        }
    }
    // Music layers are kept as raw file bytes for the mixer. A layer whose file cannot be read is
    // left out, and the mixer is set up even with no layers.
    if (set->musicEvent != kNoSoundEvent) {
        const XKSoundEventDesc& event = set->manifest.events[static_cast<size_t>(set->musicEvent)];
        std::vector<XKMusicMixer::LayerSource> layers;
        for (const XKMusicLayerDesc& layer : set->manifest.layers) {
            if (layer.event != event.path)
                continue;
            XKMusicMixer::LayerSource source{layer, {}};
            if (readSoundFile((folder / layer.file).string(), kMaxSoundFileBytes, source.bytes))
                layers.push_back(std::move(source));
        }
        set->music = std::make_unique<XKMusicMixer>();
        set->music->setup(event, std::move(layers));
    }
    return set;
}

// The previous set goes first, so its instances and buffers are released before a new load starts.
// The loading thread gets only a raw pointer to the output, which this object keeps owning, and it
// touches no member.
void XKAudioEventSystem::load(const std::string& manifestPath)
{
    unload();
    m_loading =
        std::async(std::launch::async, &XKAudioEventSystem::loadSet, manifestPath, m_output.get(), m_openOnLoad);
}

// Polls without blocking. get() empties the future, so the set is taken exactly once; update calls
// this every step.
bool XKAudioEventSystem::isLoaded()
{
    if (!m_loaded && m_loading.valid()
        && m_loading.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        std::unique_ptr<LoadedSet> set = m_loading.get();
        takeLoadedSet(*set);
    }
    return m_loaded;
}

// An event's id is its index in the manifest. The path map lets findEvent turn a path into that
// index.
void XKAudioEventSystem::takeLoadedSet(LoadedSet& set)
{
    m_events.clear();
    m_eventIds.clear();
    for (size_t e = 0; e < set.manifest.events.size(); ++e) {
        EventRuntime runtime;
        runtime.desc = std::move(set.manifest.events[e]);
        runtime.durations = std::move(set.durations[e]);
        runtime.buffers = std::move(set.buffers[e]);
        m_eventIds.emplace(runtime.desc.path, static_cast<XKSoundEventId>(e));
        m_events.push_back(std::move(runtime));
    }
    m_music = std::move(set.music);
    m_musicEvent = set.musicEvent;
    // From here on, liveOutput returns the output, so the game's thread starts using it.
    m_loaded = true;
}

void XKAudioEventSystem::unload()
{
    // get() blocks until the loading thread ends, so unloading during a load waits for it.
    if (m_loading.valid()) {
        // The set in flight is dropped, with the device's copies of its sounds.
        const std::unique_ptr<LoadedSet> dropped = m_loading.get();
        if (dropped != nullptr && m_output != nullptr)
            for (const std::vector<XKSampleBufferId>& buffers : dropped->buffers)
                for (XKSampleBufferId buffer : buffers)
                    m_output->deleteBuffer(buffer);
    }
    // Reset so isLoaded does not poll a finished future.
    m_loading = {};
    // Instances are freed before the buffers are deleted, so every voice has been stopped first.
    for (Instance& instance : m_instances)
        if (instance.event != kNoSoundEvent)
            freeSlot(instance);
    if (m_output != nullptr) {
        m_output->stopStream();
        for (const EventRuntime& event : m_events)
            for (XKSampleBufferId buffer : event.buffers)
                m_output->deleteBuffer(buffer);
    }
    m_events.clear();
    m_eventIds.clear();
    // Cleared so that a new set reports each missing path again.
    m_reportedMissing.clear();
    m_music.reset();
    m_musicEvent = kNoSoundEvent;
    m_loaded = false;
    m_reportedFull = false;
}

void XKAudioEventSystem::shutdown()
{
    unload();
    if (m_output != nullptr)
        m_output->close();
}

// [SECTION] Events

XKSoundEventId XKAudioEventSystem::findEvent(std::string_view path)
{
    // std::less<> lets the string_view be looked up without building a std::string.
    const auto found = m_eventIds.find(path);
    if (found != m_eventIds.end())
        return found->second;
    // Nothing is reported before a set with events is taken. After that, each unknown path is
    // reported once.
    if (m_loaded && !m_events.empty() && m_reportedMissing.find(path) == m_reportedMissing.end()) {
        logError("Sound event not in the audio manifest: %.*s\n", static_cast<int>(path.size()), path.data());
        m_reportedMissing.emplace(path);
    }
    return kNoSoundEvent;
}

int XKAudioEventSystem::getInstanceCount(XKSoundEventId event) const
{
    // Free slots also hold kNoSoundEvent, so that id is never counted.
    return static_cast<int>(std::count_if(m_instances.begin(), m_instances.end(),
        [&](const Instance& instance) { return event != kNoSoundEvent && instance.event == event; }));
}

bool XKAudioEventSystem::isOneShot(XKSoundEventId event) const
{
    // Ids out of range count as one-shots.
    if (event < 0 || static_cast<size_t>(event) >= m_events.size())
        return true;
    return m_events[static_cast<size_t>(event)].desc.mode == XKSoundPlayMode::kOneShot;
}

bool XKAudioEventSystem::hasSustainCue(XKSoundEventId event) const
{
    return event >= 0 && static_cast<size_t>(event) < m_events.size()
        && m_events[static_cast<size_t>(event)].desc.sustainCue;
}

// Scans every slot and returns the living instance of the event with the smallest createdOrder,
// the one created earliest.
XKSoundInstanceId XKAudioEventSystem::getFirstInstance(XKSoundEventId event) const
{
    size_t best = kMaxSoundInstances;
    for (size_t slot = 0; slot < kMaxSoundInstances; ++slot) {
        const Instance& instance = m_instances[slot];
        if (event != kNoSoundEvent && instance.event == event
            && (best == kMaxSoundInstances || instance.createdOrder < m_instances[best].createdOrder))
            best = slot;
    }
    return best == kMaxSoundInstances ? kNoSoundInstance : idOf(best);
}

XKSoundInstanceId XKAudioEventSystem::createInstance(XKSoundEventId event)
{
    if (event < 0 || static_cast<size_t>(event) >= m_events.size())
        return kNoSoundInstance;
    if (event == m_musicEvent && getInstanceCount(event) > 0) {
        logError("The music event %s has an instance already\n", m_events[static_cast<size_t>(event)].desc.path.c_str());
        return kNoSoundInstance;
    }
    // Takes the first free slot. The slot's generation is kept, so ids handed out for earlier
    // occupants (freeSlot raised it) still fail in find.
    for (size_t slot = 0; slot < kMaxSoundInstances; ++slot) {
        Instance& instance = m_instances[slot];
        if (instance.event != kNoSoundEvent)
            continue;
        const uint16_t generation = instance.generation;
        instance = Instance{};
        instance.generation = generation;
        instance.event = event;
        instance.createdOrder = ++m_order;
        // The music instance becomes ready on the next update step.
        instance.ready = event != m_musicEvent;
        return idOf(slot);
    }
    // Logged once until unload resets the flag.
    if (!m_reportedFull) {
        logError("More than %zu sounds at once: further sounds are not played\n", kMaxSoundInstances);
        m_reportedFull = true;
    }
    return kNoSoundInstance;
}

// [SECTION] Instances

XKSoundInstanceId XKAudioEventSystem::idOf(size_t slot) const
{
    // The generation goes in the high 16 bits and slot+1 in the low ones. For example, slot 5 with
    // generation 3 gives (3 << 16) | 6 = 196614.
    return (static_cast<uint32_t>(m_instances[slot].generation) << 16) | static_cast<uint32_t>(slot + 1);
}

XKAudioEventSystem::Instance* XKAudioEventSystem::find(XKSoundInstanceId id)
{
    return const_cast<Instance*>(static_cast<const XKAudioEventSystem*>(this)->find(id));
}

const XKAudioEventSystem::Instance* XKAudioEventSystem::find(XKSoundInstanceId id) const
{
    // An id whose low 16 bits are 0 wraps to 0xffffffff here and is rejected by the range check
    // below.
    const uint32_t slot = (id & 0xffffu) - 1;
    if (id == kNoSoundInstance || slot >= kMaxSoundInstances)
        return nullptr;
    const Instance& instance = m_instances[slot];
    // A freed or reused slot has a different generation, so a stale id finds nothing.
    if (instance.event == kNoSoundEvent || instance.generation != (id >> 16))
        return nullptr;
    return &instance;
}

bool XKAudioEventSystem::isMusic(const Instance& instance) const
{
    return instance.event == m_musicEvent;
}

bool XKAudioEventSystem::isValid(XKSoundInstanceId instance) const
{
    return find(instance) != nullptr;
}

bool XKAudioEventSystem::isReady(XKSoundInstanceId id) const
{
    const Instance* instance = find(id);
    return instance != nullptr && instance->ready;
}

void XKAudioEventSystem::set3DPosition(XKSoundInstanceId id, const glm::vec3& position)
{
    Instance* instance = find(id);
    // The music is never positioned. Marking positioned lets applyVoice place a 3-D event instead
    // of playing it at the listener.
    if (instance == nullptr || isMusic(*instance))
        return;
    instance->position = position;
    instance->positioned = true;
    applyVoice(*instance);
}

XKSoundParameterId XKAudioEventSystem::findParameter(XKSoundInstanceId id, std::string_view name) const
{
    const Instance* instance = find(id);
    if (instance == nullptr)
        return kNoSoundParameter;
    // Music parameter ids are indices into kMusicParameterNames.
    if (isMusic(*instance)) {
        for (int32_t p = 0; p < kMusicParameterCount; ++p)
            if (name == kMusicParameterNames[static_cast<size_t>(p)])
                return p;
        return kNoSoundParameter;
    }
    // Sound effects know only "Reverb", and only when their event gives a reverb send above 0.
    const bool hasReverb = m_events[static_cast<size_t>(instance->event)].desc.reverb > 0.0f;
    return hasReverb && name == "Reverb" ? kReverbParameter : kNoSoundParameter;
}

void XKAudioEventSystem::setParameter(XKSoundInstanceId id, XKSoundParameterId parameter, float value)
{
    Instance* instance = find(id);
    if (instance == nullptr)
        return;
    if (isMusic(*instance)) {
        if (m_music != nullptr && parameter >= 0 && parameter < kMusicParameterCount)
            m_music->setParameter(static_cast<XKMusicParameter>(parameter), value);
        return;
    }
    if (parameter != kReverbParameter || m_events[static_cast<size_t>(instance->event)].desc.reverb <= 0.0f)
        return;
    // NaN becomes 0 and 2 becomes 1. The instance's share is multiplied by the event's send in
    // applyVoice.
    instance->reverb = std::clamp(finiteOr(value, 0.0f), 0.0f, 1.0f);
    applyVoice(*instance);
}

float XKAudioEventSystem::getParameter(XKSoundInstanceId id, XKSoundParameterId parameter) const
{
    const Instance* instance = find(id);
    if (instance == nullptr)
        return 0.0f;
    if (isMusic(*instance))
        return m_music != nullptr && parameter >= 0 && parameter < kMusicParameterCount
            ? m_music->getParameter(static_cast<XKMusicParameter>(parameter))
            : 0.0f;
    return parameter == kReverbParameter ? instance->reverb : 0.0f;
}

// Negative or non-finite volumes become 0. Music volume goes to the stream gain, but only once a
// set is loaded; a sound effect's volume is folded into its voice gain.
void XKAudioEventSystem::setVolume(XKSoundInstanceId id, float volume)
{
    Instance* instance = find(id);
    if (instance == nullptr)
        return;
    instance->volume = std::max(0.0f, finiteOr(volume, 0.0f));
    if (isMusic(*instance)) {
        if (XKAudioOutput* output = liveOutput())
            output->setStreamGain(instance->volume);
        return;
    }
    applyVoice(*instance);
}

int XKAudioEventSystem::acquireVoice()
{
    // A free voice is used first.
    for (int voice = 0; voice < kAudioVoiceCount; ++voice)
        if (m_voiceOwners[static_cast<size_t>(voice)] < 0)
            return voice;
    // All busy: the oldest one-shot that nobody holds any more gives its voice up.
    int oldest = -1;
    for (int voice = 0; voice < kAudioVoiceCount; ++voice) {
        // Every voice is owned at this point, so each owner index is a valid slot.
        const Instance& owner = m_instances[static_cast<size_t>(m_voiceOwners[static_cast<size_t>(voice)])];
        // Only released one-shots can be taken. Loops and instances still held by an id keep their
        // voices, and -1 is returned when none qualifies.
        if (owner.released && isOneShot(owner.event)
            && (oldest < 0
                || owner.startedOrder
                    < m_instances[static_cast<size_t>(m_voiceOwners[static_cast<size_t>(oldest)])].startedOrder))
            oldest = voice;
    }
    if (oldest >= 0) {
        Instance& owner = m_instances[static_cast<size_t>(m_voiceOwners[static_cast<size_t>(oldest)])];
        // The owner was released, so nobody holds its id and its slot can be freed outright.
        endInstance(owner);
        freeSlot(owner);
    }
    return oldest;
}

bool XKAudioEventSystem::isAudible() const
{
    // Audible needs a taken set and an open device.
    const XKAudioOutput* const output = liveOutput();
    return output != nullptr && output->isOpen();
}

void XKAudioEventSystem::applyVoice(const Instance& instance)
{
    XKAudioOutput* const output = liveOutput();
    if (instance.voice < 0 || !isAudible())
        return;
    const XKSoundEventDesc& desc = m_events[static_cast<size_t>(instance.event)].desc;
    // The three gains multiply. For example, instance volume 0.5, event volume 0.8 and fade 0.5
    // give 0.2.
    output->setVoiceGain(instance.voice, instance.volume * desc.volume * instance.fade);
    // A 3-D event plays at the listener until set3DPosition places it; a 2-D event always does.
    if (desc.threeDimensional && instance.positioned)
        output->placeVoice(instance.voice, instance.position.x, instance.position.y, instance.position.z,
            desc.minDistance, desc.maxDistance);
    else
        output->placeVoiceAtListener(instance.voice);
    output->setVoiceReverbSend(instance.voice, instance.reverb * desc.reverb);
}

void XKAudioEventSystem::start(XKSoundInstanceId id)
{
    Instance* instance = find(id);
    if (instance == nullptr)
        return;
    // A restart clears any fade, and the new startedOrder makes it the newest sound when voices
    // are taken.
    instance->fade = 1.0f;
    instance->startedOrder = ++m_order;
    if (isMusic(*instance)) {
        if (m_music != nullptr)
            m_music->start();
        instance->state = XKSoundPlayback::kPlaying;
        return;
    }
    EventRuntime& event = m_events[static_cast<size_t>(instance->event)];
    const bool loop = event.desc.mode == XKSoundPlayMode::kLoop;
    // One linear congruential step per start. The upper bits pick the file: with three files,
    // (m_variation >> 16) % 3.
    m_variation = m_variation * 1664525u + 1013904223u;
    const size_t file = event.buffers.size() > 1 ? (m_variation >> 16) % event.buffers.size() : 0;
    // A sustain-cue loop keeps kSustaining until triggerCue.
    instance->state = event.desc.sustainCue ? XKSoundPlayback::kSustaining : XKSoundPlayback::kPlaying;
    instance->timeLeft = loop ? kForever : (file < event.durations.size() ? event.durations[file] : 0.0f);
    // The slot index comes from the instance's place in m_instances.
    const size_t slot = static_cast<size_t>(instance - m_instances.data());
    if (!isAudible()) {
        // Nothing is heard, but a one-shot holds a voice for as long as it would
        // sound and gives it up to newer sounds as on a device: a flood of sounds
        // (a turtle's hole rustles every bush around it) keeps no more of them
        // alive than an audible game does.
        if (!loop && instance->voice < 0) {
            instance->voice = acquireVoice();
            // No voice to take: the sound ends at once.
            if (instance->voice < 0)
                endInstance(*instance);
            else
                m_voiceOwners[static_cast<size_t>(instance->voice)] = static_cast<int>(slot);
        }
        return;
    }
    const XKSampleBufferId buffer = file < event.buffers.size() ? event.buffers[file] : 0;
    // A restarted instance keeps the voice it has. A voice is taken only when there is a buffer to
    // play.
    if (instance->voice < 0 && buffer != 0) {
        instance->voice = acquireVoice();
        if (instance->voice >= 0)
            m_voiceOwners[static_cast<size_t>(instance->voice)] = static_cast<int>(slot);
    }
    if (instance->voice < 0 || buffer == 0) {
        endInstance(*instance); // nothing to play it on: it has ended already
        return;
    }
    // playVoice comes first, then applyVoice sets gain, position and reverb send on the started
    // voice.
    liveOutput()->playVoice(instance->voice, buffer, loop);
    applyVoice(*instance);
}

void XKAudioEventSystem::stop(XKSoundInstanceId id)
{
    Instance* instance = find(id);
    // Stopping twice does nothing, so a fade under way is not restarted.
    if (instance == nullptr || instance->state == XKSoundPlayback::kStopped
        || instance->state == XKSoundPlayback::kStopping)
        return;
    const XKSoundEventDesc& desc = m_events[static_cast<size_t>(instance->event)].desc;
    if (isMusic(*instance)) {
        // The music fades only when heard, when its event has a fade-out and while the mixer
        // plays; otherwise it stops at once.
        const bool fade = isAudible() && desc.fadeOut > 0.0f && m_music != nullptr && m_music->isPlaying();
        if (m_music != nullptr)
            m_music->stop(fade);
        instance->state = fade ? XKSoundPlayback::kStopping : XKSoundPlayback::kStopped;
        return;
    }
    // A sound effect fades only while it holds a voice. A silent one-shot holds one too, so it
    // fades over update steps; a silent loop has none and ends at once.
    if (desc.fadeOut > 0.0f && instance->voice >= 0)
        instance->state = XKSoundPlayback::kStopping;
    else
        endInstance(*instance);
}

void XKAudioEventSystem::release(XKSoundInstanceId id)
{
    Instance* instance = find(id);
    if (instance == nullptr)
        return;
    // A stopped instance is freed now. Otherwise update frees it once it has stopped, and from
    // then on its id is stale.
    instance->released = true;
    if (instance->state == XKSoundPlayback::kStopped)
        freeSlot(*instance);
}

XKSoundPlayback XKAudioEventSystem::getPlaybackState(XKSoundInstanceId id) const
{
    const Instance* instance = find(id);
    // Unknown or stale ids read as stopped.
    return instance != nullptr ? instance->state : XKSoundPlayback::kStopped;
}

void XKAudioEventSystem::triggerCue(XKSoundInstanceId id)
{
    Instance* instance = find(id);
    if (instance == nullptr || instance->state != XKSoundPlayback::kSustaining)
        return;
    instance->state = XKSoundPlayback::kPlaying;
    if (instance->voice >= 0 && isAudible()) {
        // Clearing looping lets the current pass play out; update sees the voice end.
        liveOutput()->setVoiceLooping(instance->voice, false); // the pass under way plays to its end
    } else {
        const EventRuntime& event = m_events[static_cast<size_t>(instance->event)];
        // Silently, the remaining time is the first file's length, whichever file start picked.
        instance->timeLeft = event.durations.empty() ? 0.0f : event.durations.front();
    }
}

void XKAudioEventSystem::endInstance(Instance& instance)
{
    if (instance.voice >= 0) {
        if (XKAudioOutput* output = liveOutput())
            output->stopVoice(instance.voice);
        // The voice goes back to the pool. Fade returns to 1 so that a restart plays at full gain.
        m_voiceOwners[static_cast<size_t>(instance.voice)] = -1;
        instance.voice = -1;
    }
    instance.state = XKSoundPlayback::kStopped;
    instance.fade = 1.0f;
}

void XKAudioEventSystem::freeSlot(Instance& instance)
{
    // The music stops without a fade when its slot is freed.
    if (isMusic(instance) && m_music != nullptr)
        m_music->stop(false);
    endInstance(instance);
    // The generation grows by one per free and skips 0: 65535 wraps to 1.
    const uint16_t generation = static_cast<uint16_t>(instance.generation + 1);
    instance = Instance{};
    instance.generation = generation == 0 ? 1 : generation;
}

int XKAudioEventSystem::getLivingInstanceCount() const
{
    return static_cast<int>(std::count_if(m_instances.begin(), m_instances.end(),
        [](const Instance& instance) { return instance.event != kNoSoundEvent; }));
}

// [SECTION] Listener and update

void XKAudioEventSystem::setListener(const glm::vec3& position)
{
    // Before a set is taken the listener is not passed on.
    if (XKAudioOutput* output = liveOutput())
        output->setListenerPosition(position.x, position.y, position.z);
}

void XKAudioEventSystem::update(float dt)
{
    // Takes a finished load, so the game only needs to call update.
    isLoaded();
    dt = std::max(0.0f, finiteOr(dt, 0.0f));
    XKAudioOutput* const output = liveOutput();
    const bool audible = isAudible();
    for (Instance& instance : m_instances) {
        if (instance.event == kNoSoundEvent)
            continue;
        if (isMusic(instance)) {
            instance.ready = true;
            if (instance.state == XKSoundPlayback::kStopping && (m_music == nullptr || !m_music->isPlaying()))
                instance.state = XKSoundPlayback::kStopped;
        } else if (instance.state == XKSoundPlayback::kStopping) {
            const float fadeOut = m_events[static_cast<size_t>(instance.event)].desc.fadeOut;
            // With a 0.5 s fade-out and dt 0.1, fade drops by 0.2 per step and the instance ends
            // on the fifth step.
            instance.fade = fadeOut > 0.0f ? instance.fade - dt / fadeOut : 0.0f;
            if (instance.fade <= 0.0f)
                endInstance(instance);
            else
                applyVoice(instance);
        } else if (instance.state != XKSoundPlayback::kStopped) {
            bool ended = false;
            if (audible) {
                // Heard, an instance ends when its voice stops; a looping voice keeps playing.
                // Silent, its timeLeft is counted down.
                ended = instance.voice < 0 || !output->isVoicePlaying(instance.voice);
            } else {
                instance.timeLeft -= dt;
                ended = instance.timeLeft <= 0.0f;
            }
            if (ended)
                endInstance(instance);
        }
        // Released instances are freed in the same step they stop.
        if (instance.state == XKSoundPlayback::kStopped && instance.released)
            freeSlot(instance);
    }
    // Music blocks are queued after the instances, so a fade stopped this step is heard.
    streamMusic();
}

void XKAudioEventSystem::streamMusic()
{
    XKAudioOutput* const output = liveOutput();
    if (output == nullptr || !output->isOpen() || m_music == nullptr || !m_music->isPlaying()
        || m_music->sampleRate() <= 0)
        return;
    // Fills every block the output's stream has free, so the queue stays full.
    for (int free = output->freeStreamBlocks(); free > 0; --free) {
        m_music->render(m_mixBlock.data(), kMusicBlockFrames);
        for (size_t i = 0; i < m_mixBlock.size(); ++i)
            m_streamBlock[i] = static_cast<int16_t>(std::lround(std::clamp(m_mixBlock[i], -1.0f, 1.0f) * 32767.0f));
        output->queueStreamBlock(m_streamBlock.data(), kMusicBlockFrames, kMusicOutputChannels,
            m_music->sampleRate());
        if (!m_music->isPlaying())
            break; // faded out: the blocks queued so far play the rest of the fade
    }
}
