#include "ffi/errors.hpp"
#include "ffi/functions/roads.hpp"

namespace ostrel::ffi {

PyRef run_schema_ref(SchemaRefArgs&) { return raise_not_built("schema_ref"); }

}  // namespace ostrel::ffi
