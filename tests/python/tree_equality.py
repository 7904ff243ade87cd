"""Equality of deeply nested lists and dicts without the interpreter's
recursion: a debug interpreter stops recursive comparisons far sooner than
the thousand levels a document may hold."""


def same_tree(a, b):
    """a == b, for values made of lists, dicts and scalars."""
    pending = [(a, b)]
    while pending:
        x, y = pending.pop()
        if type(x) is list and type(y) is list:
            if len(x) != len(y):
                return False
            pending.extend(zip(x, y))
        elif type(x) is dict and type(y) is dict:
            if x.keys() != y.keys():
                return False
            pending.extend((x[key], y[key]) for key in x)
        elif type(x) in (list, dict) or type(y) in (list, dict) or x != y:
            return False
    return True
