"""Org mode itself, in batch: what `org-element-parse-buffer` makes of a text."""
import shutil
import subprocess

import pytest

needs_emacs = pytest.mark.skipif(shutil.which("emacs") is None, reason="emacs-nox is not installed")


def org_mode_output(tmp_path, text, body):
    """What the Emacs Lisp `body` prints, run with `tree` bound to the parse of `text`."""
    path = tmp_path / "doc.org"
    path.write_text(text, encoding="utf-8")
    elisp = ("(progn (require 'org) (require 'org-element)"
             " (with-temp-buffer (insert-file-contents (car command-line-args-left)) (org-mode)"
             " (let ((tree (org-element-parse-buffer))) " + body + ")))")
    run = subprocess.run(["emacs", "--batch", "-Q", "--eval", elisp, str(path)],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    return run.stdout


def org_mode_outputs(tmp_path, texts, body):
    """What `body` prints for each text, `tree` bound to its parse; one Emacs
    run reads them all, since starting Emacs costs more than parsing."""
    paths = []
    for i, text in enumerate(texts):
        path = tmp_path / f"doc{i}.org"
        path.write_text(text, encoding="utf-8")
        paths.append(str(path))
    elisp = ("(progn (require 'org) (require 'org-element)"
             " (dolist (file command-line-args-left)"
             " (with-temp-buffer (insert-file-contents file) (org-mode)"
             " (let ((tree (org-element-parse-buffer))) " + body + "))"
             " (princ \"\\f\\n\"))"
             " (setq command-line-args-left nil))")
    run = subprocess.run(["emacs", "--batch", "-Q", "--eval", elisp, *paths],
                         capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    outputs = run.stdout.split("\f\n")
    assert len(outputs) == len(texts) + 1, run.stdout[-2000:]
    return outputs[:-1]


# An export to plain text that shows each emphasis and verbatim as a tag
# around its text, and paragraphs unfilled, so that what Org mode read as
# markup and what it kept as text can be told apart.
_TAGGED_EXPORT = r"""
(progn
 (require 'ox-ascii)
 (org-export-define-derived-backend 'tagged 'ascii
   :translate-alist
   `((paragraph . ,(lambda (_p contents _i) contents))
     (bold . ,(lambda (_o contents _i) (format "<b>%s</b>" contents)))
     (italic . ,(lambda (_o contents _i) (format "<i>%s</i>" contents)))
     (underline . ,(lambda (_o contents _i) (format "<u>%s</u>" contents)))
     (strike-through . ,(lambda (_o contents _i) (format "<s>%s</s>" contents)))
     (code . ,(lambda (o _c _i) (format "<code>%s</code>" (org-element-property :value o))))
     (verbatim . ,(lambda (o _c _i) (format "<code>%s</code>" (org-element-property :value o))))))
 (setq org-ascii-charset 'utf-8)
 (dolist (file command-line-args-left)
   (with-temp-buffer
     (insert-file-contents file)
     (org-mode)
     (princ (org-export-as 'tagged nil nil t '(:with-toc nil)))
     (princ "\f\n")))
 (setq command-line-args-left nil))
"""


def org_mode_tagged_exports(tmp_path, texts):
    """Each text exported by Org mode as plain text, emphasis and verbatim
    tagged (`<b>`, `<i>`, `<u>`, `<s>`, `<code>`); one Emacs run for all."""
    paths = []
    for i, text in enumerate(texts):
        path = tmp_path / f"export{i}.org"
        path.write_text(text, encoding="utf-8")
        paths.append(str(path))
    run = subprocess.run(["emacs", "--batch", "-Q", "--eval", _TAGGED_EXPORT, *paths],
                         capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    outputs = run.stdout.split("\f\n")
    assert len(outputs) == len(texts) + 1, run.stdout[-2000:]
    return [out.rstrip("\n") for out in outputs[:-1]]
