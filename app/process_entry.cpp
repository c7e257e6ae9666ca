// Start-up and shut-down order of the process.
#include "app/process_entry.h"

#include "app/application.h"
#include "core/log.h"
#include "platform/crash_handler.h"
#include "streaming/save_slot_manager.h"

int veldruneMain()
{
    // Nothing to declare for DPI awareness here: SDL's default is kept.
    installCrashHandlers();
    installThreadCrashHandlers();
    const XKServiceScope<ASaveSlotManager> saveSlots;
    bool started = false;
    {
        const XKServiceScope<XKApplication> application;
        started = application->start();
        application->run();
    }
    if (!started) {
        logError("The game window could not be opened; see the lines above.\n");
        return kExitStartFailed;
    }
    return kExitNormal;
}
