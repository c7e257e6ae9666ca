// Error message boxes through SDL, logged instead where nobody can answer them.
#include "platform/message_box.h"

#include "core/log.h"

#include <SDL2/SDL.h>

#include <cstdlib>

bool areMessageBoxesInteractive()
{
    const char* value = std::getenv(kNoMessageBoxesVariable);
    return value == nullptr || value[0] == '\0';
}

void showErrorMessageBox(const char* title, const char* text)
{
    if (areMessageBoxesInteractive() && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0)
        return;
    logError("%s %s\n", title, text);
}
