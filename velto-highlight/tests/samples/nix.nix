# TODO: pin
{ pkgs ? import <nixpkgs> {}, lib }:
let
  name = "a\nb-${version}";
  version = 2.5;
  src = ./src;
  script = ''
    echo ''${HOME} ${name}
  '';
in rec {
  inherit name;
  url = https://example.org/x.tar.gz;
  count = if lib.isList [ 1 2 ] then 3 else 0; /* block */
}
