// The one way this program writes a file: the new content goes to a
// temporary file beside the old one, which is replaced only once the new
// content is completely written and on the disk.
#pragma once

#include <string>
#include <string_view>

namespace fileio {

// Replaces (or creates) the file `path` with `bytes`.
//
// - Only a regular file, or a path where nothing is yet, is written; a
//   folder, device, FIFO or socket (also behind a symbolic link) is left as
//   it is. A symbolic link to a regular file has its target replaced.
// - An existing file without any write permission bit (owner, group or
//   other) is refused even where the system would let this user replace it
//   (root, or a writable folder): the user marked it read-only.
// - A replaced file keeps its permissions, and its owner and group where the
//   process may set them.
// - The temporary file is ".<name>.tscsim-XXXXXX" in the same folder, its
//   name shortened for names near the length limit; a stale one that an
//   earlier save of the same name left behind (killed before the rename) is
//   removed. A save in progress holds a lock on its temporary file, so a
//   concurrent save never removes it.
// - After the rename the folder is synced too, so a completed save survives
//   a power loss.
//
// Throws EFCreateError "ファイル <path> を作成できません" when the file cannot
// be created or replaced (the old file unchanged, nothing left behind), and
// EWriteError "ストリームへの書き込みエラー" when writing fails (a full disk,
// a file-size limit: the old file unchanged, the temporary file removed).
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace fileio
