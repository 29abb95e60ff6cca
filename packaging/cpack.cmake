# A Debian package of qorm: `cpack -G DEB` in a build tree.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qorm)
set(CPACK_PACKAGE_VENDOR "The qorm developers")
set(CPACK_PACKAGE_CONTACT "The qorm developers <qorm@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "switch the first framebuffer to 1024x768 at 32 bits per pixel")
# CPack puts the summary above this as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"qorm asks the driver of /dev/fb0 for 1024x768 pixels at 32 bits per pixel
with the VESA timing for 60 Hz, prints the mode the driver put in force on
one line, and tells by its exit status whether the resolution and depth
were granted. It is meant for boot scripts, initramfs images, kiosks and
embedded boards, before a program that draws on the framebuffer starts.")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build is packaged for the architecture it is built for, which CPack
# would take from this machine.  dpkg-shlibdeps reads this machine's package
# database, which holds no C library of that architecture: the dependency is
# the one it gives the native package, from the newest symbol version qorm
# uses (__libc_start_main@GLIBC_2.34).
if(CMAKE_CROSSCOMPILING)
  execute_process(
    COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    message(WARNING "No Debian architecture for ${CMAKE_LIBRARY_ARCHITECTURE} "
      "(dpkg-architecture, from dpkg-dev): the package cannot be made")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES /build/ "/\\\\.git/")
include(CPack)
