# The vector levels (src/maths/simd.hpp): which ones a build has, and how each level's files are
# compiled. Every vector kernel is written once (src/maths/lanes.hpp) and built once per level:
# 128 bits (SSE2 on x86-64, NEON on 64-bit ARM, SIMD128 in WebAssembly) and 256 bits (AVX2 on
# x86-64, in its files alone, never FMA: a fused multiply-add rounds differently).
#
# TUSCABI_SIMD_LEVELS names the vector levels built, where the processor has them: "128;256" (the
# default), one of them, or "" for the plain forms alone. A level left out falls back to the next
# narrower one built, or to the plain forms (the exe carries the 256-bit level alone, for its size).
set(TUSCABI_SIMD_LEVELS "128;256" CACHE STRING "The vector levels built: 128, 256, both (128;256) or none")
# TUSCABI_SIMD_RENDERER OFF leaves the renderer's vector forms out, the maths' in: the exe's frames
# take a millisecond of their 33 either way, while its start-up is the soundtrack's maths.
option(TUSCABI_SIMD_RENDERER "Build the renderer's vector forms" ON)

# What the processor can offer at most, and where the piece learns what it does offer: x86-64
# asks the processor once at run time; NEON and SIMD128 are part of their baselines.
# The 128-bit level's instructions beyond the generic forms (src/maths/lanes.hpp): 1 SSE2, 3 SIMD128,
# 0 none (NEON's conversions and truncation measured no faster than the generic forms).
set(simd_128_instructions 0)
if(EMSCRIPTEN)
  set(simd_128_instructions 3)
  set(simd_processor 128)
  set(TUSCABI_SIMD_CPU simd_cpu_fixed.cpp)
  # The whole module: the compiler may use SIMD128 in any loop (browsers without it get the page's
  # message, as browsers without WebAssembly do).
  add_compile_options(-msimd128)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(simd_processor 256)
  set(simd_128_instructions 1)
  set(TUSCABI_SIMD_CPU simd_cpu_x86.cpp)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(simd_processor 128)
  set(TUSCABI_SIMD_CPU simd_cpu_fixed.cpp)
else()
  set(simd_processor 0)
  set(TUSCABI_SIMD_CPU simd_cpu_fixed.cpp)
endif()

foreach(level IN LISTS TUSCABI_SIMD_LEVELS)
  if(NOT level MATCHES "^(128|256)$")
    message(FATAL_ERROR "TUSCABI_SIMD_LEVELS lists 128 and 256, not '${level}'")
  endif()
endforeach()
# 1 where the build has the level's forms: wanted, and within what the processor can offer.
foreach(level 128 256)
  set(TUSCABI_SIMD_HAS_${level} 0)
  if(level IN_LIST TUSCABI_SIMD_LEVELS AND NOT level GREATER simd_processor)
    set(TUSCABI_SIMD_HAS_${level} 1)
  endif()
endforeach()
set(TUSCABI_SIMD_PROCESSOR ${simd_processor})

# tuscabi_simd_sources(<target> W128 <files> W256 <files>): each level's files, where the build
# has that level. Call it from the directory that holds the files.
function(tuscabi_simd_sources target)
  cmake_parse_arguments(arg "" "" "W128;W256" ${ARGN})
  if(TUSCABI_SIMD_HAS_128)
    target_sources(${target} PRIVATE ${arg_W128})
    # Their 256-bit vectors, split in two, never cross a call between files: no ABI to warn about.
    set_source_files_properties(${arg_W128} PROPERTIES COMPILE_OPTIONS -Wno-psabi
                                COMPILE_DEFINITIONS TUSCABI_SIMD_128_INSTRUCTIONS=${simd_128_instructions})
  endif()
  if(TUSCABI_SIMD_HAS_256)
    target_sources(${target} PRIVATE ${arg_W256})
    # Windows aligns the stack to 16 bytes only, and GCC may spill 32-byte vectors with aligned
    # moves: the assembler writes unaligned ones there.
    set(options -mavx2)
    if(WIN32)
      list(APPEND options -Wa,-muse-unaligned-vector-move)
    endif()
    set_source_files_properties(${arg_W256} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()
