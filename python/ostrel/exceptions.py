"""The exceptions ostrel raises.

The native module looks these classes up here by name, calls each with one
message string and then assigns the attributes that apply: ``file``,
``line`` and ``column`` (counted from 1), ``include_stack`` (a list of
``(file, line)`` pairs, outermost inclusion first) and ``schema_path``.
Attributes that do not apply read as ``None``.

Every class derives from :class:`OstrelError`. Errors about the input (load,
parse, decode, schema and include errors) are also :class:`ValueError`;
:class:`OstrelUnserializableError` is also a :class:`TypeError`.
"""

from __future__ import annotations

__all__ = [
    "OstrelError",
    "OstrelParseError",
    "OstrelDuplicateKeyError",
    "OstrelComplexKeyError",
    "OstrelDecodeError",
    "OstrelEncodeError",
    "OstrelUnserializableError",
    "OstrelSchemaError",
    "OstrelIncludeError",
    "OstrelIncludeNotFoundError",
    "OstrelCircularIncludeError",
    "OstrelIncludeDepthError",
    "OstrelIncludeConfinementError",
    "OstrelSecretNotFoundError",
    "OstrelEnvVarError",
]


class OstrelError(Exception):
    """Base class of every error ostrel raises."""

    file: str | None = None
    line: int | None = None
    column: int | None = None
    include_stack: list[tuple[str, int]] | None = None
    schema_path: str | None = None

    def __init__(self, message: str) -> None:
        super().__init__(message)


class OstrelParseError(OstrelError, ValueError):
    """The text is not valid YAML (with the position of the fault)."""


class OstrelDuplicateKeyError(OstrelError, ValueError):
    """A mapping repeats a key and duplicate keys were made an error."""


class OstrelComplexKeyError(OstrelError, ValueError):
    """A collection is used as a mapping key and complex keys were rejected."""


class OstrelDecodeError(OstrelError, ValueError):
    """Input bytes are not valid UTF-8, UTF-16 or UTF-32, or a value cannot become a Python object."""


class OstrelEncodeError(OstrelError):
    """A Python value cannot be written as YAML or JSON."""


class OstrelUnserializableError(OstrelEncodeError, TypeError):
    """No rule and no ``default`` could serialize an object of this type."""


class OstrelSchemaError(OstrelError, ValueError):
    """The data violates its JSON Schema (``schema_path`` names where)."""


class OstrelIncludeError(OstrelError, ValueError):
    """A configuration directive failed (``include_stack`` shows the inclusion chain)."""


class OstrelIncludeNotFoundError(OstrelIncludeError):
    """An included file or directory cannot be read."""


class OstrelCircularIncludeError(OstrelIncludeError):
    """A file includes itself, directly or through other files."""


class OstrelIncludeDepthError(OstrelIncludeError):
    """Includes nest too deeply or load too many files."""


class OstrelIncludeConfinementError(OstrelIncludeError):
    """An include resolves outside the configured include directory."""


class OstrelSecretNotFoundError(OstrelIncludeError):
    """A ``!secret`` is not defined in any ``secrets.yaml``."""


class OstrelEnvVarError(OstrelIncludeError):
    """An ``!env_var`` names an environment variable that is not set."""
