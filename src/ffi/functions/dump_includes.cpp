#include "ffi/errors.hpp"
#include "ffi/functions/roads.hpp"

namespace ostrel::ffi {

PyRef run_dump_includes(DumpIncludesArgs&) { return raise_not_built("dump_includes"); }

PyRef run_dump_includes_map(DumpIncludesMapArgs&) { return raise_not_built("dump_includes_map"); }

}  // namespace ostrel::ffi
