"""Fixtures shared by the tests."""

import pathlib

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = REPO.parent / "shared" / "samples"


@pytest.fixture
def samples():
    """The folder of shared sample statements; the test is skipped without it."""
    if not SAMPLES.is_dir():
        pytest.skip("the shared sample statements are not here")
    return SAMPLES
