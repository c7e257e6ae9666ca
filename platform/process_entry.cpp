// Start-up and shut-down order of the process.
#include "platform/process_entry.h"

#include "platform/application.h"
#include "platform/crash_handler.h"
#include "platform/log.h"
#include "streaming/save_slot_manager.h"

int veldruneMain()
{
    // Nothing to declare for DPI awareness here: SDL's default is kept.
    installCrashHandlers();
    installThreadCrashHandlers();
    ASaveSlotManager::create();
    XKApplication* application = new XKApplication();
    const bool started = application->hasStarted();
    application->run();
    delete application;
    if (!started) {
        logError("The game window could not be opened; see the lines above.\n");
        return kExitStartFailed;
    }
    return kExitNormal;
}
