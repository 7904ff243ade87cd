"""ostrel: a fast YAML library with a C++ engine."""

import _ostrel
from _ostrel import *  # noqa: F401,F403

__all__ = list(_ostrel.__all__)
