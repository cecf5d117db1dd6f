C     Fixed form comment
      PROGRAM MAIN
  100 X = 1.5E0
     &  + 2
      IF (X .GT. 0) CALL SUB(X)
      END
