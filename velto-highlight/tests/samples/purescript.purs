module Main where
import Effect.Console (log)
-- | Squares a number.
square :: Int -> Int
square x = x * x {- TODO: {- nested -} -}
main = do
  let c = 'a'
  log ("n\t" <> show (square 0x1F) <> """raw\n""")
  case Just 2.5 of
    _ -> pure unit -- done
