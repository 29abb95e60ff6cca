# Builds qorm statically against musl (Debian's musl-tools and musl-dev)
# with the system's GCC: musl-gcc drives C only, and the program needs no
# C++ runtime, so the C++ sources are compiled against musl's headers and
# linked with musl's start files and C library, and libgcc.
#
#   cmake -B build/musl --toolchain cmake/musl.cmake
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(QORM_LIBC musl)

execute_process(COMMAND gcc -dumpmachine OUTPUT_VARIABLE _gnu
  OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "-gnu" "-musl" _musl ${_gnu})
set(_musl_include /usr/include/${_musl})
set(_musl_lib /usr/lib/${_musl})
if(NOT EXISTS ${_musl_lib}/libc.a)
  message(FATAL_ERROR "no musl at ${_musl_lib}: install the Debian package musl-dev")
endif()

# musl has no kernel headers of its own.  The kernel's, from Debian's
# linux-libc-dev, come after musl's; the rest of /usr/include is glibc's
# and must stay out of reach.
set(_kernel_include ${CMAKE_BINARY_DIR}/kernel-include)
foreach(_dir linux asm-generic ${_gnu}/asm)
  get_filename_component(_name ${_dir} NAME)
  if(NOT EXISTS ${_kernel_include}/${_name})
    file(MAKE_DIRECTORY ${_kernel_include})
    file(CREATE_LINK /usr/include/${_dir} ${_kernel_include}/${_name} SYMBOLIC)
  endif()
endforeach()

set(_flags "-nostdinc -isystem ${_musl_include} -idirafter ${_kernel_include}")
set(CMAKE_C_FLAGS_INIT "${_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_flags}")

foreach(_file crtbeginT.o crtend.o)
  execute_process(COMMAND gcc -print-file-name=${_file} OUTPUT_VARIABLE _path
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE ".o" "" _name ${_file})
  set(_${_name} ${_path})
endforeach()
foreach(_lang C CXX)
  set(CMAKE_${_lang}_LINK_EXECUTABLE "<CMAKE_${_lang}_COMPILER> <FLAGS> \
<CMAKE_${_lang}_LINK_FLAGS> <LINK_FLAGS> -static -nostdlib \
${_musl_lib}/crt1.o ${_musl_lib}/crti.o ${_crtbeginT} <OBJECTS> -o <TARGET> \
<LINK_LIBRARIES> -L${_musl_lib} -Wl,--start-group -lc -lgcc -Wl,--end-group \
${_crtend} ${_musl_lib}/crtn.o")
endforeach()
