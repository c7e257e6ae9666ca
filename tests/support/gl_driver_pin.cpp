// Pins every loaded DRI driver module with RTLD_NODELETE.
#include "support/gl_driver_pin.h"

#include <cstring>

#include <dlfcn.h>
#include <link.h>

namespace {

int pinModule(dl_phdr_info* info, size_t /*size*/, void* /*data*/)
{
    const char* name = info->dlpi_name;
    if (name != nullptr && (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "libgallium") != nullptr))
        dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE); // no dlclose: the pin is meant to last
    return 0;
}

} // namespace

void pinLoadedGLDrivers()
{
    dl_iterate_phdr(pinModule, nullptr);
}
