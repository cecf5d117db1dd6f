MODULE Hello;
FROM InOut IMPORT WriteString, WriteLn;
(* TODO: greet (* nested *) more *)
<* ASSERTIONS + *>
VAR n : CARDINAL;
BEGIN
  n := 0FFH + 17B + 3;
  IF n > 2 THEN WriteString("hi") END;
  WriteLn
END Hello.
