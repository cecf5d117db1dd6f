(import (scheme base) (scheme write))
; FIXME: tail calls
#| outer #| inner |# done |#
(define (fact n)
  (if (= n 0) 1 (* n (fact (- n 1)))))
(define v #(1 2.5 #x1F))
(display "n=\t")
(let loop ((i 0)) (when (< i 3) (write #\space) (loop (+ i 1))))
(cond ((null? '()) #t) (else #f))
