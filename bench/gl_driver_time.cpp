// Wrappers of the GL entry points that do the driver's heavy work; the benchmark
// target links them with -Wl,--wrap=<name> (see CMakeLists.txt), so every call the
// game's libraries make goes through them.
#include "gl_driver_time.h"

#include "render/gl_state.h"

#include <ctime>

namespace {

// The flag is per thread, so only calls made on a thread that has opened a GLDriverTimeScope are
// counted; calls from other threads still pass through the wrappers but add nothing.
thread_local bool t_timing = false;
// The sum is reset when a scope opens, not when it closes. A second scope opened on the same
// thread therefore restarts the sum, and whichever scope is destroyed first stops the timing for
// both.
thread_local double t_seconds = 0.0;

double threadCpuSeconds()
{
    timespec now{};
    // CLOCK_THREAD_CPUTIME_ID counts only the CPU time of the calling thread. Time the thread
    // spends blocked inside a call, for example a fence wait that sleeps, adds nothing.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // The seconds and nanoseconds are joined into one double, e.g. tv_sec 2 and tv_nsec 500000000
    // give 2.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Times one driver call when the thread's timing is open.
class DriverCall {
public:
    // The flag is read once here. When timing is closed the clock is not queried at all, so an
    // untimed call costs one thread-local read.
    DriverCall() : m_start(t_timing ? threadCpuSeconds() : 0.0) {}
    ~DriverCall()
    {
        if (t_timing)
            t_seconds += threadCpuSeconds() - m_start;
    }
    // Copying is deleted so that each wrapped call adds its time to the sum once.
    DriverCall(const DriverCall&) = delete;
    DriverCall& operator=(const DriverCall&) = delete;

private:
    double m_start;
};

} // namespace

GLDriverTimeScope::GLDriverTimeScope()
{
    t_timing = true;
    t_seconds = 0.0;
}

GLDriverTimeScope::~GLDriverTimeScope()
{
    t_timing = false;
}

double GLDriverTimeScope::seconds() const
{
    return t_seconds;
}

extern "C" {

// With -Wl,--wrap=<name>, the linker resolves __real_<name> to the driver's own symbol and sends
// the game's calls to __wrap_<name>.
void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
void __real_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void __real_glClear(GLbitfield mask);
void __real_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void __real_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data);
void __real_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
    GLint border, GLenum format, GLenum type, const void* pixels);
void __real_glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
    GLenum format, GLenum type, const void* pixels);
GLenum __real_glClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);

void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    // The timer is a named local, so it lives to the end of the wrapper. Its destructor runs after
    // the real call returns, so the whole driver call is measured.
    const DriverCall call;
    __real_glDrawArrays(mode, first, count);
}

void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    const DriverCall call;
    __real_glDrawElements(mode, count, type, indices);
}

void __wrap_glClear(GLbitfield mask)
{
    const DriverCall call;
    __real_glClear(mask);
}

void __wrap_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    const DriverCall call;
    __real_glBufferData(target, size, data, usage);
}

void __wrap_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    const DriverCall call;
    __real_glBufferSubData(target, offset, size, data);
}

void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
    GLint border, GLenum format, GLenum type, const void* pixels)
{
    const DriverCall call;
    __real_glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

void __wrap_glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
    GLenum format, GLenum type, const void* pixels)
{
    const DriverCall call;
    __real_glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
}

GLenum __wrap_glClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    const DriverCall call;
    // The return value is produced before the timer's destructor runs, so the full wait is
    // included in the time.
    return __real_glClientWaitSync(sync, flags, timeout);
}

} // extern "C"
