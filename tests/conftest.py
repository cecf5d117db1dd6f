import json
import os

import pytest

import _ffi_wrapper

EMPTY_DOC = '{"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[]}'


def _pipeline_converts_json():
    try:
        return json.loads(_ffi_wrapper.convert("json", "json", EMPTY_DOC)) == json.loads(EMPTY_DOC)
    except RuntimeError:
        return False


# End-to-end conversions switch on by themselves once the pipeline knows json.
needs_pipeline = pytest.mark.skipif(
    not _pipeline_converts_json(), reason="the pipeline does not convert json yet"
)


# Under CI every consumer and oracle is installed by the Makefile, so a test
# that skips there (a missing program, package or schema) fails instead of
# passing unnoticed.  Locally a missing consumer still only skips.
UNDER_CI = os.environ.get("CI", "").strip().lower() not in ("", "0", "false", "no")


def _skip_reason(report):
    longrepr = report.longrepr
    if isinstance(longrepr, tuple) and len(longrepr) == 3:
        return str(longrepr[2])
    return str(longrepr)


def _fail_skip(report):
    report.longrepr = f"skipped under CI, where nothing may be missing: {_skip_reason(report)}"
    report.outcome = "failed"


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if UNDER_CI and report.skipped and not hasattr(report, "wasxfail"):
        _fail_skip(report)


@pytest.hookimpl(hookwrapper=True)
def pytest_make_collect_report(collector):
    outcome = yield
    report = outcome.get_result()
    if UNDER_CI and report.skipped:
        _fail_skip(report)
