// Keeps the GL driver modules of this process loaded until it exits. Mesa unloads
// its driver when the display closes (SDL_Quit); memory the driver still holds then
// looks leaked to LeakSanitizer only because the module's globals that point to it
// are gone. Pinning the modules keeps those references visible.
#pragma once

// Call after a GL context has been created; later calls are harmless.
void pinLoadedGLDrivers();
