import ostrel


def test_imports():
    assert isinstance(ostrel.__all__, list)
