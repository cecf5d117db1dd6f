import importlib.util

import _ffi_wrapper


def test_module_imports_with_multi_phase_init():
    assert _ffi_wrapper.__name__ == "_ffi_wrapper"
    assert _ffi_wrapper.__doc__
    # Multi-phase initialisation: the module can be created afresh.
    spec = importlib.util.find_spec("_ffi_wrapper")
    fresh = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fresh)
    assert fresh is not _ffi_wrapper
