# Installation and packages (included by CMakeLists.txt after the programs).
#
# Linux: cmake --install puts the programs in bin, the manual pages
# (compressed) in share/man/man1, the systemd units and timers in
# lib/systemd/system, the account in lib/sysusers.d and the site tree in
# lib/tmpfiles.d (velmarkon.conf each), the schemas in
# share/velmarkon/schema, and the README, docs/, the copyright file and the
# package changelog in share/doc/velmarkon, and the logrotate snippet in
# /etc/logrotate.d; cpack builds a Debian package whose dependencies come
# from the shared libraries the programs link (dpkg-shlibdeps) and whose
# postinst makes the account and the site tree.
# Windows: one folder with the programs (each with a version resource), README,
# schemas, documentation, the manual pages as text, and SHA256SUMS of every
# file in it; cpack -G ZIP packs it.
file(GLOB VK_MAN_PAGES ${CMAKE_SOURCE_DIR}/docs/man/*.1)
file(GLOB VK_UNITS ${CMAKE_SOURCE_DIR}/docs/systemd/*.service
  ${CMAKE_SOURCE_DIR}/docs/systemd/*.timer)
set(VK_PACKAGE_FILES)

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(VK_INSTALL_BIN .)
  set(VK_INSTALL_SCHEMA schema)
  set(VK_INSTALL_DOC docs)
  set(VK_INSTALL_README .)
  # The manual pages as plain UTF-8 text (no bold or underline), unhyphenated.
  find_program(VK_GROFF groff REQUIRED)
  foreach(page ${VK_MAN_PAGES})
    get_filename_component(name ${page} NAME_WE)
    set(text ${CMAKE_BINARY_DIR}/man/${name}.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND sh -c "LC_ALL=C.UTF-8 \"$0\" -man -Tutf8 -P-cbou -rHY=0 \"$1\" >\"$2\""
              ${VK_GROFF} ${page} ${text}
      DEPENDS ${page}
      VERBATIM)
    list(APPEND VK_PACKAGE_FILES ${text})
  endforeach()
  install(FILES ${VK_PACKAGE_FILES} DESTINATION ${VK_INSTALL_DOC}/man)
else()
  include(GNUInstallDirs)
  set(VK_INSTALL_BIN ${CMAKE_INSTALL_BINDIR})
  set(VK_INSTALL_SCHEMA ${CMAKE_INSTALL_DATADIR}/velmarkon/schema)
  set(VK_INSTALL_DOC ${CMAKE_INSTALL_DATADIR}/doc/velmarkon)
  set(VK_INSTALL_README ${VK_INSTALL_DOC})
  # Manual pages and the package changelog compressed as Debian wants them:
  # gzip -9, without name and time stamp.
  set(VK_MAN_GZ)
  foreach(file ${VK_MAN_PAGES} ${CMAKE_SOURCE_DIR}/cmake/debian/changelog)
    get_filename_component(name ${file} NAME)
    if(name STREQUAL "changelog")
      set(name changelog.Debian)
    endif()
    set(gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND sh -c "gzip -9n <\"$0\" >\"$1\"" ${file} ${gz}
      DEPENDS ${file}
      VERBATIM)
    list(APPEND VK_PACKAGE_FILES ${gz})
    if(NOT name STREQUAL "changelog.Debian")
      list(APPEND VK_MAN_GZ ${gz})
    endif()
  endforeach()
  install(FILES ${VK_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/man/changelog.Debian.gz
    ${CMAKE_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${VK_INSTALL_DOC})
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME velmarkon)
  # The units find velmarkon on the PATH systemd gives services (/usr/local/bin,
  # /usr/bin): they serve this package and an install under /usr/local alike.
  install(FILES ${VK_UNITS} DESTINATION lib/systemd/system)
  # The account and the site tree (cmake/debian/postinst makes them).
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/velmarkon.sysusers
    DESTINATION lib/sysusers.d RENAME velmarkon.conf)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/velmarkon.tmpfiles
    DESTINATION lib/tmpfiles.d RENAME velmarkon.conf)
  # Where logrotate looks, whatever the prefix; a conffile of the package.
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/velmarkon.logrotate
    DESTINATION /etc/logrotate.d RENAME velmarkon)
endif()
add_custom_target(vk_package_files ALL DEPENDS ${VK_PACKAGE_FILES})

install(TARGETS ${VK_PROGRAMS} RUNTIME DESTINATION ${VK_INSTALL_BIN})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/schema/ DESTINATION ${VK_INSTALL_SCHEMA})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${VK_INSTALL_README})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${VK_INSTALL_DOC}
  PATTERN "man" EXCLUDE
  PATTERN "systemd" EXCLUDE)

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # Last: SHA256SUMS of every file installed before it, in sha256sum's
  # format, paths relative to the top folder.
  install(CODE [[
    set(vk_top "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    set(vk_files ${CMAKE_INSTALL_MANIFEST_FILES})
    list(SORT vk_files)
    set(vk_sums "")
    foreach(vk_file IN LISTS vk_files)
      file(RELATIVE_PATH vk_rel "${vk_top}" "${vk_file}")
      file(SHA256 "${vk_file}" vk_sum)
      string(APPEND vk_sums "${vk_sum}  ${vk_rel}\n")
    endforeach()
    file(WRITE "${vk_top}/SHA256SUMS" "${vk_sums}")
    message(STATUS "Checksums: ${vk_top}/SHA256SUMS")
  ]])
endif()

set(CPACK_PACKAGE_NAME velmarkon)
set(CPACK_PACKAGE_VENDOR "velmarkon")
set(CPACK_PACKAGE_CONTACT "velmarkon maintainers <maintainers@velmarkon.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "velmarkon-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # The zip's own checksum beside it (velmarkon-...zip.sha256).
  set(CPACK_PACKAGE_CHECKSUM SHA256)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # The Debian revision: the package's own changes, cmake/debian/changelog.
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The postinst makes the account and the site tree with these two.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "systemd | systemd-standalone-sysusers, systemd | systemd-standalone-tmpfiles")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql, sqlite3, logrotate, prometheus-node-exporter")
  # The logrotate snippet is the site's to change: a conffile.
  file(WRITE ${CMAKE_BINARY_DIR}/debian/conffiles "/etc/logrotate.d/velmarkon\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/debian/postinst
    ${CMAKE_BINARY_DIR}/debian/conffiles)
  # The summary line is CPACK_PACKAGE_DESCRIPTION_SUMMARY.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Reads the master data marked for download from the system's database,
turns each row into a 552-byte record, appends it to the send-buffer file
of its terminal group and then releases the row. The database is an
embedded one (SQLite) or a server reached through ODBC.

Includes velmarkon-status (what waits, the send buffers, the log),
velmarkon-ini (the configuration file), velmarkon-show (send-buffer
records), and systemd units with timers for scheduled runs and for the
node exporter's textfile collector. Installing it makes the account
velmarkon and the site tree under /srv/velmarkon; a logrotate snippet
keeps more generations of the log.")
endif()
include(CPack)
