"""ostrel: a fast YAML library for Python with a C++ engine.

Everything the native module ``_ostrel`` offers is re-exported here, next to
the exception classes (``ostrel.exceptions``) and the annotated scalar
classes that annotated loads return.
"""

import os as _os

import _ostrel
from _ostrel import *  # noqa: F401,F403

# The package's own native modules are built beside _ostrel, in an `ostrel`
# folder: that is this package once installed, and the build folder in a
# development build, whose package sources stay in python/ostrel. Searching
# there keeps the natives of one build together.
_native = _os.path.join(_os.path.dirname(_ostrel.__file__), "ostrel")
if _native not in __path__:
    __path__.append(_native)
del _native

from ostrel.annotated import OstrelAnnotatedFloat, OstrelAnnotatedInt, OstrelAnnotatedStr
from ostrel.exceptions import *  # noqa: F401,F403
from ostrel import exceptions as _exceptions

import copyreg as _copyreg


# OstrelTag's class lives in `builtins` by name (as a native class), where
# pickle cannot find it; pickle and copy therefore rebuild tags through this
# function, which they find here.
def _rebuild_tag(tag, value):
    return OstrelTag(tag, value)  # noqa: F405


def _reduce_tag(tag):
    return _rebuild_tag, (tag.tag, tag.value)


_copyreg.pickle(OstrelTag, _reduce_tag)  # noqa: F405

__all__ = [
    *_ostrel.__all__,
    "OstrelAnnotatedStr",
    "OstrelAnnotatedInt",
    "OstrelAnnotatedFloat",
    *_exceptions.__all__,
]
