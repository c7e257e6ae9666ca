// Removal of the temporary folder at shut-down.
#include "streaming/temp_folder.h"

#include "platform/file_system.h"
#include "platform/paths.h"

void clearTempFolder()
{
    const std::string& folder = getTempPath();
    if (!folder.empty())
        deleteDirectory(folder);
}
