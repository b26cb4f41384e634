# Fails when the committed docs/FUNCTIONS.md is not the one the build generates from the help lines
# of resources/builtins.def, and says how to refresh it. Run as
#   cmake -DGENERATED=<build>/docs/FUNCTIONS.md -DCOMMITTED=<source>/docs/FUNCTIONS.md -P this
if(NOT EXISTS "${GENERATED}")
  message(FATAL_ERROR "${GENERATED} is missing: build first (make)")
endif()
if(NOT EXISTS "${COMMITTED}")
  message(FATAL_ERROR "docs/FUNCTIONS.md is missing: run `make docs` and commit it")
endif()
file(READ "${GENERATED}" generated)
file(READ "${COMMITTED}" committed)
if(NOT generated STREQUAL committed)
  message(FATAL_ERROR "docs/FUNCTIONS.md differs from what resources/builtins.def gives: run "
                      "`make docs` and commit docs/FUNCTIONS.md")
endif()
