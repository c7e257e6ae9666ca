// Confinement of data names (see data_name.h).
#include "objects/data_name.h"

bool isConfinedDataName(const std::string& name)
{
    if (!name.empty() && name.front() == '/')
        return false;
    // Any ".." refuses the name, even inside one part such as "a..b", not only as a whole step.
    if (name.find("..") != std::string::npos)
        return false;
    return name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}
