// Error message boxes through SDL, shown by a helper process that the game can end
// (see message_box.h), and logged instead where nobody can answer them.
#include "platform/message_box.h"

#include "core/log.h"
#include "platform/crash_handler.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kHelperShown = 0;  // exit status of a helper whose box was closed by the player
constexpr int kHelperFailed = 1; // the box could not be shown, or the helper was told to end

// The helper's process group while a box is up (0 when none or not yet known) and
// the status the game ends with on a quit signal meanwhile.
std::atomic<pid_t> g_helperGroup{0};
std::atomic<int> g_exitCodeOnQuit{0};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read inside signal handlers");

// In the game, while a box is up: end the box with everything it started, then the
// game. Never returns.
void onQuitWhileBoxShown(int /*signal*/)
{
    const pid_t group = g_helperGroup.load();
    if (group > 0)
        kill(-group, SIGKILL);
    _exit(g_exitCodeOnQuit.load());
}

// In the helper: whether it leads its own group, so that killing the group cannot
// reach the game or whoever started it.
volatile sig_atomic_t g_helperLeadsGroup = 0;

// In the helper, on a quit signal or the game's death: end the group (the helper
// and the dialog it runs).
void onHelperEnd(int /*signal*/)
{
    if (g_helperLeadsGroup != 0)
        kill(0, SIGKILL);
    _exit(kHelperFailed);
}

[[noreturn]] void runHelper(pid_t game, const char* title, const char* text)
{
    g_helperLeadsGroup = setpgid(0, 0) == 0 && getpgrp() == getpid() ? 1 : 0;
    struct sigaction end {};
    end.sa_handler = onHelperEnd;
    sigemptyset(&end.sa_mask);
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &end, nullptr);
        sigaddset(&endSignals, signal);
    }
    sigprocmask(SIG_UNBLOCK, &endSignals, nullptr);
    // The helper's group is not the terminal's foreground group: a dialog that
    // writes a warning to the terminal must not be stopped for it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTOU, &ignore, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != game) // the game died before the line above
        onHelperEnd(SIGTERM);
    const int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
    _exit(shown == 0 ? kHelperShown : kHelperFailed);
}

// Shows the box in a helper and waits for it; true when the player closed it.
bool showInHelper(const char* title, const char* text, int exitCodeOnQuit)
{
    g_exitCodeOnQuit.store(exitCodeOnQuit);
    g_helperGroup.store(0);
    struct sigaction quit {};
    quit.sa_handler = onQuitWhileBoxShown;
    sigemptyset(&quit.sa_mask);
    struct sigaction previousInterrupt {};
    struct sigaction previousTerminate {};
    sigaction(SIGINT, &quit, &previousInterrupt);
    sigaction(SIGTERM, &quit, &previousTerminate);

    bool shown = false;
    if (!takeQuitSignal()) {
        const pid_t game = getpid();
        const pid_t helper = fork();
        if (helper == 0)
            runHelper(game, title, text);
        if (helper > 0) {
            setpgid(helper, helper); // the helper does the same: whichever runs first
            g_helperGroup.store(helper);
            // Wait without reaping, so the group id cannot be reused while a quit
            // signal may still kill it.
            siginfo_t info{};
            int waited = 0;
            do {
                waited = waitid(P_PID, static_cast<id_t>(helper), &info, WEXITED | WNOWAIT);
            } while (waited != 0 && errno == EINTR);
            // A helper that was killed from outside may leave its dialog behind.
            kill(-helper, SIGKILL);
            g_helperGroup.store(0);
            int status = 0;
            while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
            }
            shown = waited == 0 && info.si_code == CLD_EXITED && info.si_status == kHelperShown;
        }
    }
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    return shown;
}

} // namespace

bool areMessageBoxesInteractive()
{
    const char* value = std::getenv(kNoMessageBoxesVariable);
    return value == nullptr || value[0] == '\0';
}

void showErrorMessageBox(const char* title, const char* text, int exitCodeOnQuit)
{
    if (areMessageBoxesInteractive() && showInHelper(title, text, exitCodeOnQuit))
        return;
    logError("%s %s\n", title, text);
}
