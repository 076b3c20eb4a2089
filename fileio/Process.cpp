#include "fileio/Process.h"

#include <csignal>

namespace fileio {

void PrepareProcess()
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace fileio
