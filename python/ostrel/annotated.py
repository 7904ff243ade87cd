"""Strings and numbers that remember where they were loaded from.

Annotated loads (``OPT_ANNOTATED``) return these for scalars, next to
``OstrelAnnotatedDict`` and ``OstrelAnnotatedList`` for collections. Each is
a genuine ``str``, ``int`` or ``float`` carrying the same position
attributes as the annotated containers, plus ``__style__``. They survive
``copy``, ``deepcopy`` and ``pickle`` with their annotations.

Instances are made with eleven arguments: value, line, column, file,
end_line, end_column, style ("plain", "single", "double", "literal" or
"folded"), source_tag, source_target, offset, end_offset. Lines and columns
count from 1, offsets from 0 in bytes; file, style, source_tag and
source_target are ``str`` or ``None``. Instances are immutable, and the
classes cannot be subclassed. They are native (``ostrel._annotated_scalars``):
loads make one per scalar.
"""

from ostrel._annotated_scalars import OstrelAnnotatedFloat, OstrelAnnotatedInt, OstrelAnnotatedStr

__all__ = ["OstrelAnnotatedStr", "OstrelAnnotatedInt", "OstrelAnnotatedFloat"]
