"""Strings and numbers that remember where they were loaded from.

Annotated loads (``OPT_ANNOTATED``) return these for scalars, next to
``OstrelAnnotatedDict`` and ``OstrelAnnotatedList`` for collections. Each is
a genuine ``str``, ``int`` or ``float`` carrying the same position
attributes as the annotated containers, plus ``__style__``. They survive
``copy``, ``deepcopy`` and ``pickle`` with their annotations.
"""

from __future__ import annotations

__all__ = ["OstrelAnnotatedStr", "OstrelAnnotatedInt", "OstrelAnnotatedFloat"]

_FIELDS = (
    "__line__",
    "__column__",
    "__file__",
    "__end_line__",
    "__end_column__",
    "__style__",
    "__source_tag__",
    "__source_target__",
    "__offset__",
    "__end_offset__",
)

_INCLUDE_TAGS = frozenset(
    {
        "!include",
        "!include_dir_list",
        "!include_dir_named",
        "!include_dir_merge_list",
        "!include_dir_merge_named",
    }
)


class _Annotated:
    """The behaviour the three scalar classes share.

    Instances are made with eleven positional arguments: value, line,
    column, file, end_line, end_column, style ("plain", "single", "double",
    "literal" or "folded"), source_tag, source_target, offset, end_offset.
    Lines and columns count from 1, offsets from 0 in bytes.
    """

    __slots__ = ()
    _base: type

    def __new__(
        cls,
        value,
        line,
        column,
        file,
        end_line,
        end_column,
        style,
        source_tag,
        source_target,
        offset,
        end_offset,
    ):
        self = cls._base.__new__(cls, value)
        fields = (line, column, file, end_line, end_column, style, source_tag, source_target, offset, end_offset)
        vars(self).update(zip(_FIELDS, fields))
        return self

    def __setattr__(self, name, value):
        raise AttributeError(f"{type(self).__name__} is read-only")

    def __delattr__(self, name):
        raise AttributeError(f"{type(self).__name__} is read-only")

    def __reduce__(self):
        # The plain value first, then the annotations in constructor order.
        return (type(self), (self._base(self), *(vars(self)[name] for name in _FIELDS)))

    def __copy__(self):
        return self

    def __deepcopy__(self, memo):
        return self

    @property
    def is_secret(self) -> bool:
        """Whether this node's value was produced by a `!secret` directive."""
        return self.__source_tag__ == "!secret"

    @property
    def is_env_var(self) -> bool:
        """Whether this node's value was produced by an `!env_var` directive."""
        return self.__source_tag__ == "!env_var"

    @property
    def is_include(self) -> bool:
        """Whether this node's value was produced by any `!include` directive."""
        return self.__source_tag__ in _INCLUDE_TAGS


class OstrelAnnotatedStr(_Annotated, str):
    """A ``str`` carrying the source position of the scalar it was loaded from."""

    _base = str


class OstrelAnnotatedInt(_Annotated, int):
    """An ``int`` carrying the source position of the scalar it was loaded from."""

    _base = int


class OstrelAnnotatedFloat(_Annotated, float):
    """A ``float`` carrying the source position of the scalar it was loaded from."""

    _base = float


for _cls in (OstrelAnnotatedStr, OstrelAnnotatedInt, OstrelAnnotatedFloat):
    # Pickle finds the classes through the package, where users meet them.
    _cls.__module__ = "ostrel"
del _cls
