# Cross build for 32-bit Windows with Debian's clang and lld, the second compiler: the same
# i686-w64-mingw32 target as toolchain-mingw-i686.cmake, on the MinGW-w64 headers and import
# libraries, and on the C++ runtime and libgcc of Debian's gcc cross compiler (posix flavour,
# as there). Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(verif_triple i686-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${verif_triple})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${verif_triple})
# The resources and archives with the cross binutils: clang has no resource compiler of its
# own here, and Debian's clang package brings no llvm-ar.
set(CMAKE_RC_COMPILER ${verif_triple}-windres)
set(CMAKE_AR ${verif_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${verif_triple}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${verif_triple}-objdump CACHE FILEPATH "")

# Clang 14 does not recognise Debian's versioned gcc folder ("12-posix"): ask the gcc cross
# compiler where its runtime lives, and name its C++ headers and libraries outright.
execute_process(COMMAND ${verif_triple}-g++-posix -print-libgcc-file-name
    OUTPUT_VARIABLE verif_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE verif_found)
if(NOT verif_found EQUAL 0 OR NOT EXISTS "${verif_libgcc}")
    message(FATAL_ERROR "${verif_triple}-g++-posix is missing: scripts/install-deps installs it")
endif()
get_filename_component(verif_gcc_dir "${verif_libgcc}" DIRECTORY)
set(verif_cxx_headers "${verif_gcc_dir}/include/c++")
string(CONCAT CMAKE_CXX_FLAGS_INIT
    "-stdlib++-isystem ${verif_cxx_headers} "
    "-stdlib++-isystem ${verif_cxx_headers}/${verif_triple} "
    "-stdlib++-isystem ${verif_cxx_headers}/backward")
# The posix flavour's C++ runtime and libgcc call winpthreads, which gcc's driver adds by
# itself; lld takes a library wherever it stands on the line.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -L${verif_gcc_dir} -lpthread")
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${verif_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
