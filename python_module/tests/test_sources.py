"""Habits of the binding's C++ sources that a compiler does not check."""

import pathlib
import re

import pytest

SOURCES = pathlib.Path(__file__).resolve().parents[1] / "src"
FILES = sorted(SOURCES.glob("*.[ch]*"))
HANDLE = {"py_ref.h", "attachment.h", "attachment.cpp"}  # the handle, attachment and deferred releases


@pytest.mark.parametrize("path", FILES, ids=lambda p: p.name)
def test_references_are_released_only_by_the_handle(path):
    if path.name in HANDLE:
        return
    text = path.read_text()
    assert not re.search(r"\bPy_X?DECREF\s*\(|\bPy_CLEAR\s*\(", text)


@pytest.mark.parametrize("path", FILES, ids=lambda p: p.name)
def test_the_lock_is_released_only_by_the_scope_that_retakes_it(path):
    text = path.read_text()
    saves = len(re.findall(r"\bPyEval_SaveThread\s*\(", text))
    restores = len(re.findall(r"\bPyEval_RestoreThread\s*\(", text))
    assert saves == restores
    if path.name not in HANDLE:
        assert saves == 0
        assert "Py_BEGIN_ALLOW_THREADS" not in text
