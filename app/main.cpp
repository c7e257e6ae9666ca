// Process entry of the game. The program reads no command-line options.
#include "app/process_entry.h"

int main(int /*argc*/, char** /*argv*/)
{
    return veldruneMain();
}
