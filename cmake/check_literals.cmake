# cmake -DFILE=generated.cpp -P check_literals.cmake
# Fails when a string literal in the generated file is longer than MSVC takes (16,380
# characters; the generator keeps each under 16,000).
file(STRINGS "${FILE}" lines)
set(longest 0)
foreach(line IN LISTS lines)
  string(REGEX MATCHALL "\"[^\"]*\"" literals "${line}")
  foreach(lit IN LISTS literals)
    string(LENGTH "${lit}" len)
    math(EXPR len "${len} - 2")
    if(len GREATER longest)
      set(longest ${len})
    endif()
  endforeach()
endforeach()
if(longest GREATER 16000)
  message(FATAL_ERROR "${FILE}: a string literal of ${longest} characters; MSVC takes at most 16,380")
endif()
message(STATUS "longest string literal: ${longest} characters")
