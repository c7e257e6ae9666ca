// Which sound system this build plays through. No audio library for the game's
// authored sound banks is available on this platform, so the silent backend
// serves: the game runs without sound and keeps every other behaviour.
#include "gameflow/audio_backend.h"

#include "gameflow/silent_audio_backend.h"

std::unique_ptr<XKAudioBackend> createAudioBackend()
{
    return std::make_unique<XKSilentAudioBackend>();
}
