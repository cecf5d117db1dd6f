;;; Squares. FIXME: bignums
(defun square (x &optional y)
  "Return X squared: ~a"
  (let ((n 10) (c #\a))
    (when (> x 0) (* x x)) :done *count* #x1F 2.5))
#| block |#
