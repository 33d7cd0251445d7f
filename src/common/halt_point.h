#pragma once
// A test seam for crash tests: when the environment variable QUILLET_TEST_HALT_AT equals
// `point`, the process kills itself with SIGKILL right there, the way a power cut or a killed
// process would end it (no destructor, no flush, no rollback). Unset, it does nothing.
//
// Named points: "backup-half-written" (half of a backup file's bytes are in its temporary file),
// "import-safety-copy" (the safety copy is saved, nothing replaced yet), "import-cleared" (the
// old rows are deleted), "import-half" (half of the entries are restored), "import-commit"
// (everything is restored, the commit is next).
#include <string_view>

namespace quillet {

void halt_point(std::string_view point);

}  // namespace quillet
