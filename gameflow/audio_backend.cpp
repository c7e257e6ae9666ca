// Which sound system the game plays through: the sound event system on the default
// audio device. Without a device the same system runs silently, so the game behaves
// alike with and without sound.
#include "gameflow/audio_backend.h"

#include "gameflow/audio_event_system.h"

#include <atomic>

namespace {

std::atomic<XKAudioBackendMaker> g_maker{nullptr};

} // namespace

std::unique_ptr<XKAudioBackend> createAudioBackend()
{
    if (XKAudioBackendMaker maker = g_maker.load())
        return maker();
    // The event system's loading thread opens the device (and stays silent without one).
    return std::make_unique<XKAudioEventSystem>(std::make_unique<XKAudioOutput>(), true);
}

void setAudioBackendMaker(XKAudioBackendMaker maker)
{
    g_maker.store(maker);
}
