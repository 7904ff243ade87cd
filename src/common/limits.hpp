// Every limit the library sets on what it reads and writes, in one place.
// Messages that name a limit are formatted from these constants.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

// Reading.
// Levels of nodes the decoder builds from the text.
inline constexpr std::uint32_t kMaxNestingDepth = 1000;
// Flow collections open at once in the scanner.
inline constexpr std::uint32_t kMaxFlowDepth = 1000;
// Nodes that aliases may copy in one call, across documents (anchored values
// count as well: their stored copy costs as much as an alias; so do the pairs
// that merge keys move into mappings, each as many nodes as its key).
inline constexpr std::uint32_t kAliasNodeBudget = 10'000'000;

// Copies of aliased content built out in full: a detached alias, a view
// written on its own, the stored values of one secrets file, the validation
// copy of a document, and the forms of the keys one read of a document meets
// through aliases. Each may copy the nodes of its text once and this many
// more; past that, or past kMaxAliasHops aliases followed inside one another,
// the operation fails (nothing is cut short).
inline constexpr std::uint32_t kAliasCopyBudget = 1'000'000;
inline constexpr std::uint32_t kMaxAliasHops = 100;

// Configuration directives.
// Files open for expansion below the loaded text at once (the include chain).
inline constexpr std::uint32_t kMaxIncludeDepth = 50;
// Included-file loads of one call, nested or side by side; the next one fails.
inline constexpr std::uint32_t kMaxIncludedFiles = 10'000;

// Schema validation.
// `$ref` hops: at most this many on one instance, and one budget of hops for
// the whole validation, so that fan-outs of references end: the fixed part
// plus so many hops per node of the instance (a long list whose item schema
// is a chain of references needs as many hops as it has items, times the
// chain).
inline constexpr std::uint32_t kSchemaRefDepth = 128;
inline constexpr std::uint32_t kSchemaRefBudget = 100'000;
inline constexpr std::uint32_t kSchemaRefHopsPerNode = 64;
// What references found on a node, kept so that other roads to the same
// target need not walk it again: at most this many per validation (about as
// much memory as the largest validation copy); past it the budget alone
// bounds the work.
inline constexpr std::size_t kSchemaRefResults = 1'000'000;
// Compiled patterns kept for later validations (process-wide), and the
// longest pattern text kept.
inline constexpr std::size_t kSharedPatterns = 64;
inline constexpr std::size_t kSharedPatternBytes = 1024;

// Stack kept free for the interpreter's own recursion below the walks
// between Python objects and value trees (it hashes, compares and frees
// nested containers by recursing in C; see ffi/runtime/interpreter_stack.hpp).
// Bytes per level of a nested container: an upper bound of what was measured
// on x86 and x86-64 (3.12, 3.13 and the 3.13 debug build).
inline constexpr std::size_t kInterpreterStackPerLevel = 256;
// Levels the interpreter recurses by itself before it stops (comparisons) or
// defers (frees): its C recursion limit. A tuple key nested deeper asks for
// stack in proportion to its own nesting.
inline constexpr std::uint32_t kInterpreterRecursionLevels = 10'000;

// Writing.
// Nesting of Python objects the encoder follows; deeper objects (and
// self-references) are refused.
inline constexpr std::uint32_t kMaxEncodeDepth = 999;
// Digits a Decimal's fixed-point text may hold: the interpreter's own default
// limit on integer text, which the loaded value meets again.
inline constexpr long long kMaxDecimalDigits = 4300;
// Characters of an implicit key that readers accept; longer keys are written
// in the explicit "? " form.
inline constexpr std::size_t kMaxImplicitKeyChars = 1024;

// The largest output buffer a thread keeps for its next dump (byte_buffer.hpp).
inline constexpr std::size_t kSpareBufferBytes = 1024 * 1024;

// Files.
// Bytes of one file read as text: positions are 32-bit, so a text must be
// shorter than 4 GiB.
inline constexpr std::uint64_t kMaxTextBytes = UINT32_MAX;
// Symbolic links followed at most from a path that is saved to, as the
// system follows for one path.
inline constexpr int kMaxLinkHops = 40;

}  // namespace ostrel
