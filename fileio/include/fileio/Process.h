// What every program of this system does first in main, before it writes
// any file.
#pragma once

namespace fileio {

// Ignores SIGXFSZ, so that a write past the file-size limit (ulimit -f)
// fails with EFBIG and the program reports "ストリームへの書き込みエラー"
// instead of being killed with every unsaved result lost.
void PrepareProcess();

}  // namespace fileio
