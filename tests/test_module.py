import importlib.util
import inspect

import _ffi_wrapper


def test_module_imports_with_multi_phase_init():
    assert _ffi_wrapper.__name__ == "_ffi_wrapper"
    assert _ffi_wrapper.__doc__ == ""
    assert [n for n in dir(_ffi_wrapper) if not n.startswith("__")] == ["convert"]
    # Multi-phase initialisation: the module can be created afresh.
    spec = importlib.util.find_spec("_ffi_wrapper")
    fresh = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(fresh)
    assert fresh is not _ffi_wrapper
    assert callable(fresh.convert)


def test_convert_signature_from_text_signature():
    params = inspect.signature(_ffi_wrapper.convert).parameters
    assert list(params)[:3] == ["from_format", "to_format", "input_text"]
    assert len(params) == 26
    assert all(p.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD for p in params.values())
    assert [p.default for p in list(params.values())[:3]] == [inspect.Parameter.empty] * 3
    assert params["number_sections"].default is False
    assert params["docx_reference_doc"].default is None


def test_type_stub_ships_beside_the_module_and_matches():
    import ast
    from pathlib import Path

    stub = Path(_ffi_wrapper.__file__).with_name("_ffi_wrapper.pyi")
    tree = ast.parse(stub.read_text())
    (func,) = [n for n in tree.body if isinstance(n, ast.FunctionDef)]
    params = inspect.signature(_ffi_wrapper.convert).parameters
    assert [a.arg for a in func.args.args] == list(params)
    defaults = [ast.literal_eval(d) for d in func.args.defaults]
    assert defaults == [p.default for p in list(params.values())[3:]]
