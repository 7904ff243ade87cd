// Every message the Python layer raises on its own account, side by side
// (the core's messages are in scanner/, decode/ and encode/ messages). Texts
// with "%s", "%.200s", "%zu" or "%zd" are PyErr_Format formats, filled by the
// interpreter with type names and counts; "{}" ones go through fill_message.
#pragma once

namespace ostrel::ffi::messages {

// Reading: the `data` argument and the load options.
inline constexpr char kUnsupportedData[] = "loads() requires str, bytes, bytearray, or a buffer (e.g. memoryview)";
inline constexpr char kTagsNotMapping[] = "tags must be a dict (or Tags) mapping each tag name to a callable";
inline constexpr char kSchemaResolverWithoutAuto[] = "schema_resolver requires schema=\"auto\"";
inline constexpr char kAutoSchemaWithoutResolver[] =
    "schema=\"auto\" requires a schema_resolver callable to resolve the in-file reference";
inline constexpr char kLoadsAllRefusedOptions[] =
    "loads_all() does not support OPT_INCLUDES, OPT_SECRETS, OPT_ENV_VAR, or OPT_ROUND_TRIP; "
    "use loads() for include resolution and round-trip editing";
inline constexpr char kUnhashableKey[] = "mapping key is not hashable in Python";
// The first finding of a schema validation: message, instance path, line and
// column (from 1).
inline constexpr char kSchemaViolation[] = "schema validation failed: {} at {} (line {}, column {})";

// Configuration directives: a name that lenient mode let through (name,
// file, 1-based line), and writing included files back.
inline constexpr char kMissingSecret[] = "secret '{}' is not defined in any secrets.yaml at {}:{}";
inline constexpr char kMissingEnvVar[] = "environment variable '{}' is not defined at {}:{}";
inline constexpr char kNothingToWriteBack[] = "document was not loaded with OPT_INCLUDES; nothing to write back";
inline constexpr char kCannotWrite[] = "cannot write {}: {}";  // path, the system's error text

// Writing.
inline constexpr char kTooDeep[] = "object is too deeply nested to serialize (possible self-reference)";
inline constexpr char kSurrogates[] =
    "cannot serialize a str containing unpaired surrogates; convert it to valid Unicode (or recover the original "
    "bytes and handle them explicitly) before dumping";
inline constexpr char kInvalidBytes[] =
    "cannot serialize bytes that are not valid UTF-8; decode them yourself (e.g. base64) before dumping";
inline constexpr char kSerializerResult[] = "a tags callback must return a OstrelTag or a (tag, value) tuple";
inline constexpr char kTagTupleTagType[] = "the tag of a (tag, value) tuple must be str, not %.200s";
inline constexpr char kNullStylesExclusive[] = "OPT_NULL_AS_KEYWORD and OPT_NULL_AS_TILDE are mutually exclusive";
inline constexpr char kDataclassFieldName[] = "dataclass field name must be str, not %.200s";
inline constexpr char kIsFiniteResult[] = "is_finite() returned %.200s, not bool";
inline constexpr char kFormatResult[] = "__format__ returned %.200s, not str";
inline constexpr char kDecimalAsTuple[] = "as_tuple() of a finite Decimal must give (sign, digits, exponent)";
inline constexpr char kModuleName[] = "__module__ must be str, not %.200s";

// Round-trip documents.
inline constexpr char kKeysNeedOneMapping[] = "keys() is only available on a single mapping document";
inline constexpr char kNotAMapping[] = "node is not a mapping";
inline constexpr char kNotAStr[] = "'%s' object cannot be converted to 'PyString'";
inline constexpr char kDocumentRepr[] = "OstrelDocument(documents=%zu)";
inline constexpr char kMultiDocumentIndex[] = "multi-document access requires an integer index";
inline constexpr char kLocateTakesSegments[] = "locate() takes a sequence of str/int path segments, not a str";

// Handles (OstrelNode, OstrelDocumentView).
inline constexpr char kStaleNode[] = "stale node";
inline constexpr char kStaleView[] = "stale view";
inline constexpr char kMappingKeysType[] = "mapping keys must be str or int";
inline constexpr char kIndexOutOfRange[] = "index out of range";
inline constexpr char kNodeRepr[] = "OstrelNode(%s)";  // the kind name
inline constexpr char kNodeReprStale[] = "OstrelNode(<stale>)";
inline constexpr char kViewRepr[] = "OstrelDocumentView(%s)";
inline constexpr char kViewReprStale[] = "OstrelDocumentView(<stale>)";

// Editing round-trip documents.
inline constexpr char kNotMappingOrSequence[] = "node is not a mapping or sequence";
inline constexpr char kIndexTooLarge[] = "Python int too large to convert to C unsigned long";
inline constexpr char kDanglingAlias[] =
    "deleting this node would remove anchor '&{}', still referenced by an alias '*{}' elsewhere; the result "
    "would not re-parse. Remove or rewrite the alias first.";  // the name, twice
inline constexpr char kRenamedAnchorAliased[] =
    "renaming anchor '&{}', still referenced by an alias '*{}' elsewhere; the result would not re-parse. Remove or "
    "rewrite the alias first.";  // the name, twice
inline constexpr char kRemovedAnchorAliased[] =
    "removing anchor '&{}', still referenced by an alias '*{}' elsewhere; the result would not re-parse. Remove or "
    "rewrite the alias first.";  // the name, twice
inline constexpr char kAnchorTakesAlias[] =
    "setting anchor '&{}' would bind an alias '*{}' elsewhere to this node instead; the result would read "
    "differently. Choose another name or rewrite the alias first.";  // the name, twice
inline constexpr char kAnchorOnDirectiveValue[] =
    "a value that {} produced has no anchor of its own: it is written back as the directive, which keeps the "
    "anchor written on it";  // the directive's tag
inline constexpr char kAliasReplacesAnchor[] =
    "replacing this node by an alias would remove anchor '&{}', still referenced by an alias '*{}' elsewhere; the "
    "result would not re-parse. Remove or rewrite the alias first.";  // the name, twice
// An edit whose written text the loader would refuse (kMaxNestingDepth).
inline constexpr char kWrittenTooDeep[] = "maximum nesting depth ({}) exceeded";
// A comment setter whose text the writer has no place for; the reason is one
// of the three below.
inline constexpr char kCommentNeverWritten[] = "a comment here is never written: {}";
inline constexpr char kInsideFlowCollection[] = "inside a flow collection";
inline constexpr char kOnImplicitKey[] = "on an implicit mapping key";
inline constexpr char kOnBlockCollectionRoot[] = "on a block collection at the document root";
inline constexpr char kAnchorEmpty[] = "anchor name cannot be empty";
inline constexpr char kAnchorInvalid[] =
    "invalid anchor name {}: cannot contain whitespace, line breaks, or flow indicators (found {})";
inline constexpr char kAnchorUsed[] = "anchor name '{}' is already used by another node";
inline constexpr char kAnchorOnAlias[] = "an alias node cannot carry an anchor";
inline constexpr char kNoAnchor[] = "no anchor '&{}' is defined in this document";
inline constexpr char kAliasCycle[] = "anchor '&{}' contains the alias that would reference it, which is a cycle";
inline constexpr char kAliasBeforeAnchor[] = "anchor '&{}' must be defined before the alias that references it";
inline constexpr char kDetachNotAlias[] = "detach() is only valid on an alias node";
inline constexpr char kDetachNoAnchor[] = "alias *{} has no anchor to detach";
// A copy of aliased content (detach, a view's to_yaml, a key read through
// aliases) past the alias limits.
inline constexpr char kAliasExpansionTooLarge[] = "alias expansion too large";
inline constexpr char kCommentAfterPlace[] =
    "comment_after is only supported on a block mapping, a block sequence, or the document root";
inline constexpr char kCommentLine[] =
    "invalid comment {}: cannot contain line breaks or characters a YAML stream may not hold (found {})";
inline constexpr char kCommentLines[] =
    "invalid comment {}: cannot contain characters a YAML stream may not hold (found {})";
inline constexpr char kCannotDeleteAttribute[] = "can't delete attribute";
inline constexpr char kSaveNeedsPath[] = "save() needs a path: this document was not loaded from a file";
// The text of a key whose str() failed, in a KeyError.
inline constexpr char kUnprintable[] = "<unprintable %s object>";
// Python values assigned into a document.
inline constexpr char kCannotConvertToNode[] = "cannot convert {} to a YAML node";  // the value's repr
inline constexpr char kTooDeepToAssign[] = "value is too deeply nested to assign (possible self-reference)";

// Arguments and classes.
inline constexpr char kExpectedDict[] = "expected a dict, got '%s'";
inline constexpr char kExpectedDocument[] = "expected OstrelDocument, got '%s'";
inline constexpr char kTagArgumentType[] = "OstrelTag() argument 'tag' must be str, not %s";
inline constexpr char kStateItemType[] = "state[%zu] must be str or None, not %s";
inline constexpr char kStateType[] = "__setstate__() argument 'state' must be tuple, not %s";
inline constexpr char kStateLength[] = "expected tuple of length %zu, but got tuple of length %zd";

// The module and its runtime.
inline constexpr char kNotAList[] = "'%s' object cannot be converted to 'PyList'";
inline constexpr char kNotAModule[] = "'%s' object cannot be converted to 'PyModule'";
inline constexpr char kSubInterpreters[] = "_ostrel does not support sub-interpreters";
inline constexpr char kAlreadyBorrowed[] = "Already borrowed";
inline constexpr char kAlreadyMutablyBorrowed[] = "Already mutably borrowed";
inline constexpr char kUnknownCppException[] = "unknown C++ exception";
inline constexpr char kMissingError[] = "error return without an exception set";

}  // namespace ostrel::ffi::messages
