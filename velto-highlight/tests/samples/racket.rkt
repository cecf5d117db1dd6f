#lang racket/base
(require racket/list)
;; TODO: more tests
#| block #| nested |# still |#
(define (square x) (* x x))
(define greeting "hi~a\n")
(define (f lst #:scale [k 2.5])
  (cond [(null? lst) #t]
        [else (map add1 (list #\a #x1F 3/4 'sym))]))
