# Installation, the man page, a CMake package for client test suites, and the
# Debian package.
#
#   cmake --install <build> --prefix <dir>   bin/pellory_vantix
#                                            bin/pellory_vantix_faults
#                                            bin/pellory_vantix_report
#                                            bin/pellory_vantix_conform
#                                            share/man/man<n>/<page>.<n>.gz for
#                                            every man/<page>.<n>
#                                            lib/cmake/pellory_vantix/*.cmake
#   cpack -G DEB  (in the build directory)   pellory-vantix_<version>-1_<arch>.deb
#                                            the same under /usr, the copyright
#                                            file (from LICENSE), the Debian and
#                                            upstream changelogs and the lintian
#                                            overrides
#
# cpack packs what is built: build both program targets first.
#
# A client project finds the installed programs with find_package(pellory_vantix)
# and runs $<TARGET_FILE:pellory_vantix::pellory_vantix> (or
# pellory_vantix::pellory_vantix_faults) from its own tests.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VANTIX_PACKAGE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pellory_vantix
  CACHE STRING "Where the CMake package files go, relative to the install prefix")
mark_as_advanced(VANTIX_PACKAGE_CMAKE_DIR)

# --- The programs -----------------------------------------------------------
#
# Only the executables go into the export set. Their static libraries
# (vantix_faults, vantix_stub, vantix_json) are linked PRIVATE and are already
# inside the binaries: CMake exports no link interface for an executable, so
# the export set needs none of them nor vantix_warnings, and nothing of them
# is installed.
install(TARGETS pellory_vantix pellory_vantix_faults pellory_vantix_report pellory_vantix_conform
  EXPORT pellory_vantixTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# --- The man page -----------------------------------------------------------
#
# Installed compressed, as Debian policy asks of every man page; man(1) and
# mandoc read it as it is. It is compressed when CMake configures, not by a
# build target, so that installing works after building the server target
# alone (the release build preset); editing the page re-runs the configure
# step. `gzip -n` leaves out name and time stamp: the same page always gives
# the same bytes.
find_program(VANTIX_GZIP_EXECUTABLE gzip)
mark_as_advanced(VANTIX_GZIP_EXECUTABLE)

# Writes <output> as the gzip -9n compression of <input>, now.
function(vantix_gzip_at_configure input output)
  get_filename_component(output_dir ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${output_dir})
  execute_process(
    COMMAND ${VANTIX_GZIP_EXECUTABLE} -9 -n -c ${input}
    OUTPUT_FILE ${output}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${input} failed (${status})")
  endif()
endfunction()

# Every page under man/ is installed, into the section its name ends in.
file(GLOB vantix_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
foreach(man_page IN LISTS vantix_man_pages)
  get_filename_component(man_page_name ${man_page} NAME)
  string(REGEX REPLACE "^.*\\.([1-9])$" "\\1" man_section ${man_page_name})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${man_page})
  if(VANTIX_GZIP_EXECUTABLE)
    set(compressed_page ${PROJECT_BINARY_DIR}/man/${man_page_name}.gz)
    vantix_gzip_at_configure(${man_page} ${compressed_page})
    set(man_page ${compressed_page})
  endif()
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${man_section})
endforeach()

# --- The CMake package ------------------------------------------------------
install(EXPORT pellory_vantixTargets
  NAMESPACE pellory_vantix::
  DESTINATION ${VANTIX_PACKAGE_CMAKE_DIR})

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/pellory_vantixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/pellory_vantixConfig.cmake
  INSTALL_DESTINATION ${VANTIX_PACKAGE_CMAKE_DIR})

# The package holds an executable only, so a client of any pointer size can
# use it (ARCH_INDEPENDENT). Before 1.0 a minor release may change what the
# server writes, so a request for 0.1 is not met by 0.2.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/cmake/pellory_vantixConfigVersion.cmake
  COMPATIBILITY SameMinorVersion
  ARCH_INDEPENDENT)

install(FILES
  ${PROJECT_BINARY_DIR}/cmake/pellory_vantixConfig.cmake
  ${PROJECT_BINARY_DIR}/cmake/pellory_vantixConfigVersion.cmake
  DESTINATION ${VANTIX_PACKAGE_CMAKE_DIR})

# --- The Debian package -----------------------------------------------------
set(VANTIX_PACKAGE_MAINTAINER
  "pellory-vantix maintainers <maintainers@users.noreply.c-seed-f3f479c6.example>"
  CACHE STRING "Maintainer field of the Debian package")
set(VANTIX_PACKAGE_HOMEPAGE "" CACHE STRING "Homepage field of the Debian package (left out when empty)")

set(CPACK_PACKAGE_NAME pellory-vantix)
set(CPACK_PACKAGE_VENDOR "pellory-vantix maintainers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stub MCP server over stdio for testing MCP clients")
set(CPACK_PACKAGE_DESCRIPTION
  "pellory_vantix is a stub server for the Model Context Protocol (MCP) that\n"
  "speaks JSON-RPC 2.0 over standard input and standard output, one message\n"
  "per line. It answers the initialize handshake (protocol revision\n"
  "2025-06-18), lists one tool, echo, echoes the text of every tools/call\n"
  "(prefixed by STUB_PREFIX), sends a notifications/stub after every\n"
  "initialize, and answers every other request with the JSON-RPC error\n"
  "-32601, method not found.\n"
  "Its replies are exact to the byte, so a client's test suite can compare\n"
  "them.\n"
  "\n"
  "pellory_vantix_faults is the same server with faults chosen on its\n"
  "command line (a reply cut short, a method never answered, slow or\n"
  "split replies, CR LF line ends, a wrong protocol revision, a flooded\n"
  "standard error, wrong ids, ...), so that a client's test suite can\n"
  "check how the client copes with each. With --journal it records the\n"
  "session and checks the client's side of it against the protocol's\n"
  "rules. pellory_vantix_report reads such journals back, and\n"
  "pellory_vantix_conform runs a client program through every fault.\n"
  "\n"
  "The package also holds a CMake package, so that a client project can\n"
  "find_package(pellory_vantix) and run the programs from its own tests.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "${VANTIX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY pellory-vantix)
set(CPACK_GENERATOR DEB)
# Debian ships binaries without symbol tables.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME pellory-vantix)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VANTIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(VANTIX_PACKAGE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VANTIX_PACKAGE_HOMEPAGE}")
endif()
# Depends comes from dpkg-shlibdeps. The release build links statically, so it
# finds no shared library and the package depends on nothing; a dynamic build
# gets libc6, libstdc++6 and libgcc-s1 with the versions it needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A native build leaves the architecture to CPack, which asks dpkg
# --print-architecture. A cross build (preset linux-arm64) packs for the
# processor it built for, under its Debian name.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  else()
    message(WARNING "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}: "
      "a Debian package of this build would be labelled with the build machine's")
  endif()
endif()

# Files only a Debian package carries: its copyright file, its changelog, the
# project's own changelog and its lintian overrides. They go into the install
# component "debian", which a plain `cmake --install` leaves out
# (EXCLUDE_FROM_ALL) and the package takes in as well as the default component
# (CPACK_INSTALL_CMAKE_PROJECTS). None of them depends on the architecture: a
# package for another architecture (a cross build) gets the same files.
include(${CMAKE_CURRENT_LIST_DIR}/debian/debian_files.cmake)
set(vantix_debian_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_PACKAGE_NAME})
set(VANTIX_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(vantix_debian_dir ${PROJECT_BINARY_DIR}/debian)

# They are written at configure time: editing a source of theirs re-runs it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
vantix_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE Expat ${vantix_debian_dir}/copyright)
vantix_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${vantix_debian_dir}/changelog.Debian)
install(FILES ${vantix_debian_dir}/copyright
  DESTINATION ${vantix_debian_doc_dir}
  COMPONENT debian EXCLUDE_FROM_ALL)
if(VANTIX_GZIP_EXECUTABLE)
  vantix_gzip_at_configure(${vantix_debian_dir}/changelog.Debian ${vantix_debian_dir}/changelog.Debian.gz)
  vantix_gzip_at_configure(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${vantix_debian_dir}/changelog.gz)
  install(FILES ${vantix_debian_dir}/changelog.Debian.gz ${vantix_debian_dir}/changelog.gz
    DESTINATION ${vantix_debian_doc_dir}
    COMPONENT debian EXCLUDE_FROM_ALL)
endif()

set(VANTIX_LINTIAN_STATIC_OVERRIDES "")
if(VANTIX_STATIC)
  set(VANTIX_LINTIAN_STATIC_OVERRIDES [=[
# Static on purpose: a program starts faster without the dynamic loader, and
# client test suites start it often. Every program of the package is linked so.
pellory-vantix: statically-linked-binary [usr/bin/*]]=])
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides.in
  ${vantix_debian_dir}/lintian-overrides @ONLY)
install(FILES ${vantix_debian_dir}/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME ${CPACK_DEBIAN_PACKAGE_NAME}
  COMPONENT debian EXCLUDE_FROM_ALL)

set(vantix_default_component Unspecified)
if(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME)
  set(vantix_default_component ${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME})
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS
  ${PROJECT_BINARY_DIR} ${PROJECT_NAME} ${vantix_default_component} /
  ${PROJECT_BINARY_DIR} ${PROJECT_NAME} debian /)

include(CPack)
