# velto_embed(TARGET <library> SYMBOL <name> BASE <dir> FILES <files...>)
#
# Compiles data files into <library>: the generated function
# `std::span<const velto_embedded::File> velto_embedded::<name>()` returns them
# sorted by their path relative to BASE (see velto-ast/src/embedded.hpp).
# Declare the function where it is used:
#   namespace velto_embedded { std::span<const File> <name>(); }
function(velto_embed)
  cmake_parse_arguments(ARG "" "TARGET;SYMBOL;BASE" "FILES" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded_${ARG_SYMBOL}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/scripts/embed.py"
            "${out}" "${ARG_SYMBOL}" "${ARG_BASE}" ${ARG_FILES}
    DEPENDS "${PROJECT_SOURCE_DIR}/scripts/embed.py" ${ARG_FILES}
    COMMENT "Embedding ${ARG_SYMBOL}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE "${out}")
endfunction()
