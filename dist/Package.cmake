# The Debian package that `make package` builds with CPack: everything the
# install rules put in place, under /usr. Its version is the version block's.
file(STRINGS ${PROJECT_SOURCE_DIR}/res/tarvik.version _version REGEX "^productversion[ \t]")
string(REGEX MATCH "[0-9]+(\\.[0-9]+)*" TARVIK_VERSION "${_version}")
if(NOT TARVIK_VERSION)
  message(FATAL_ERROR "res/tarvik.version gives no productversion")
endif()
set(TARVIK_DEB_MAINTAINER "Tarvik maintainers <maintainers@users.noreply.c-seed-ace25c2b.example>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VERSION ${TARVIK_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hardware readings on a memory module standing on the desktop")
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop gadget: a picture of a memory module standing on the desktop,
with live readings of the machine written over it: processor load and
temperatures per core, memory, drives and their health counters, mainboard
temperatures and fans, paging rate and disk queue length. Enter shows the
full hardware report, Escape closes it.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVIK_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shared libraries' packages, worked out by dpkg-shlibdeps, and what is
# loaded or run only at run time: the CJK font that the panels' texts need,
# smartctl, and udisks2 with libsystemd's sd-bus (loaded only while udisks2 is
# asked, so dpkg-shlibdeps does not see it) for the drives' health counters.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-zenhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "smartmontools, udisks2, libsystemd0")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DropLdconfig.cmake)
include(CPack)
