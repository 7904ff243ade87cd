// Making a written stream YAML 1.2 after OPT_UPGRADE_1_1 rewrote its
// scalars: the "%YAML" directive lines that open the stream are replaced by
// one "%YAML 1.2" line, followed by a "---" line unless the first document
// already begins with one. Only the lines before the first document's
// content change; later documents keep their directives.
#pragma once

#include "common/byte_buffer.hpp"

namespace ostrel {

// Edits `text` in place. A leading byte-order mark stays first. Blank and
// comment lines between the directives and the first "---" are kept, and do
// not hide that "---".
void fix_version_header(ByteBuffer& text);

}  // namespace ostrel
