// Loading CPU images (see cpu_image.h).
#include "render/cpu_image.h"

#include "core/paths.h"
#include "render/image.h"

XKImage* loadCpuImage(const std::string& name)
{
    // Always under the data root: unlike data paths, a leading "/" does not make
    // the name absolute here.
    XKImage* image = XKImage::loadFromFile(getDataRoot() + "/" + name);
    if (image != nullptr)
        image->m_name = name;
    return image;
}
