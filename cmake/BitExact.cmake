# Output must match to the bit on every target: no contraction into fused
# multiply-adds, no fast-math, and on 32-bit x86 doubles in SSE registers, not x87.
add_compile_options(-ffp-contract=off -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" OR CMAKE_CXX_FLAGS MATCHES "-m32")
  add_compile_options(-msse2 -mfpmath=sse)
endif()
foreach(flags CMAKE_CXX_FLAGS CMAKE_CXX_FLAGS_RELEASE CMAKE_CXX_FLAGS_RELWITHDEBINFO)
  if("${${flags}}" MATCHES "-ffast-math|-Ofast")
    message(FATAL_ERROR "${flags} asks for fast-math, which changes the reverb's output")
  endif()
endforeach()

set(GLIMMERFOLD_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
