module Main exposing (main)
import Html
{- block -}
-- line
main : Html msg
main = if True then text "hi\n" else 'c' ++ String.fromInt 0x1F
