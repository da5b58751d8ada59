# The maths unit (src/piece/maths.hpp): target `maths`, a static library. A target
# that uses it links it: target_link_libraries(<target> PRIVATE maths).
#
# The platform picks the files, never an #ifdef: x86-64 (native or mingw-w64) gets the
# SSE2 and AVX2 forms and chooses at run time; WebAssembly gets the SSE2 form as 128-bit
# SIMD; anything else computes one value at a time.
set(maths_dir ${CMAKE_CURRENT_LIST_DIR})
# The widest vectors x86-64 builds carry forms for: 256 (AVX2, chosen at run time) or 128 (SSE2
# alone, which every x86-64 CPU has: smaller code, for a build judged by its size).
set(TUSCABI_SIMD_WIDEST 256 CACHE STRING "Widest x86-64 vector forms built: 256 (AVX2) or 128 (SSE2)")
set_property(CACHE TUSCABI_SIMD_WIDEST PROPERTY STRINGS 256 128)
# Fewest forms on x86-64 (the exe, judged by its size): the maths' one-value and AVX2 forms and none of
# SSE2, which an AVX2 CPU never runs; the renderer's plain forms (src/piece/CMakeLists.txt). The
# soundtrack, most of the start-up, keeps its AVX2 speed; a CPU without AVX2 computes one value at a time.
option(TUSCABI_SIMD_LEAN "x86-64: the maths' one-value and AVX2 forms only, the renderer's plain forms" OFF)
add_library(maths STATIC ${maths_dir}/maths.cpp)
target_include_directories(maths PUBLIC ${maths_dir})

if(EMSCRIPTEN)
  target_sources(maths PRIVATE ${maths_dir}/maths_sse2.cpp ${maths_dir}/maths_dispatch_wasm.cpp)
  set_source_files_properties(${maths_dir}/maths_sse2.cpp PROPERTIES COMPILE_OPTIONS "-msimd128;-msse2")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND TUSCABI_SIMD_LEAN AND TUSCABI_SIMD_WIDEST GREATER_EQUAL 256)
  target_sources(maths PRIVATE ${maths_dir}/maths_avx2.cpp ${maths_dir}/maths_dispatch_x86_lean.cpp)
  set(avx2_options -mavx2)
  if(WIN32)
    list(APPEND avx2_options -Wa,-muse-unaligned-vector-move)
  endif()
  set_source_files_properties(${maths_dir}/maths_avx2.cpp PROPERTIES COMPILE_OPTIONS "${avx2_options}")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND TUSCABI_SIMD_WIDEST LESS 256)
  # SSE2 always, no AVX2 forms: the same choice as WebAssembly's.
  target_sources(maths PRIVATE ${maths_dir}/maths_sse2.cpp ${maths_dir}/maths_dispatch_wasm.cpp)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  target_sources(maths PRIVATE ${maths_dir}/maths_sse2.cpp ${maths_dir}/maths_avx2.cpp
                               ${maths_dir}/maths_dispatch_x86.cpp)
  # AVX2 in this one file only, never FMA. On Windows the stack is only 16-byte aligned
  # and GCC may spill 32-byte vectors with aligned moves: have the assembler write
  # unaligned ones.
  set(avx2_options -mavx2)
  if(WIN32)
    list(APPEND avx2_options -Wa,-muse-unaligned-vector-move)
  endif()
  set_source_files_properties(${maths_dir}/maths_avx2.cpp PROPERTIES COMPILE_OPTIONS "${avx2_options}")
else()
  target_sources(maths PRIVATE ${maths_dir}/maths_dispatch_scalar.cpp)
endif()

if(WIN32)
  target_compile_options(maths PRIVATE -ffunction-sections -fdata-sections -fno-exceptions -fno-rtti)
endif()
