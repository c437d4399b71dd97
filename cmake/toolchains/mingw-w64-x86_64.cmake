# 64-bit Windows; tests run under wine.
set(mingw_triple x86_64-w64-mingw32)
set(mingw_processor x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
