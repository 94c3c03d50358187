# What `cmake --install` lays out under a prefix P, the .deb made from it (cpack) and the signed
# update package (target update-package):
#
#   P/lib/morvessin/                 the bundle: morvessin, node, resources/, icons/ and its marker
#   P/bin/morvessin                  -> ../lib/morvessin/morvessin
#   P/share/applications/io.morvessin.app.desktop
#   P/share/metainfo/io.morvessin.app.metainfo.xml
#   P/share/icons/hicolor/{scalable,NxN}/apps/io.morvessin.app.{svg,png}
#   P/share/man/man1/morvessin.1.gz, P/share/doc/morvessin/{copyright,changelog.gz}
#   /etc/apparmor.d/morvessin        only when P is /usr (the .deb)
#
# Only lib/morvessin/ (component "bundle") is what an update replaces; the rest belongs to the
# install and names the bundle only through bin/morvessin.
set(VO_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(VO_PACKAGING_SOURCE ${CMAKE_SOURCE_DIR}/packaging)
string(JSON VO_PRODUCT_NAME GET "${VO_IDENTITY_JSON}" productName)
string(JSON VO_DESCRIPTION GET "${VO_IDENTITY_JSON}" description)
string(JSON VO_URL_SCHEME GET "${VO_IDENTITY_JSON}" urlScheme)
string(JSON VO_PACKAGE_NAME GET "${VO_IDENTITY_JSON}" packageName)
# The release date in the metadata: SOURCE_DATE_EPOCH when a packager sets it (reproducible).
string(TIMESTAMP VO_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(VO_CONTACT "Morvessin <support@${MORVESSIN_DOMAIN}>")
# Target and arch names of update packages and their trusted comment, as the shell names its own
# in the manifest's address.
if(MORVESSIN_TARGET STREQUAL "macos")
  set(VO_UPDATE_TARGET darwin)
else()
  set(VO_UPDATE_TARGET linux)
endif()
set(VO_UPDATE_ARCH ${CMAKE_SYSTEM_PROCESSOR})
set(VO_UPDATE_NAME morvessin-${PROJECT_VERSION}-${VO_UPDATE_TARGET}-${VO_UPDATE_ARCH})

# --- The shipped executable without its debug information -----------------------------------
# The debug information goes to build/debug/morvessin.debug, outside the bundle, so that neither
# an install nor an update package carries it; gdb finds it through the debug link
# (`gdb -iex 'set debug-file-directory build/debug' build/bundle/morvessin`).
option(MORVESSIN_SPLIT_DEBUG "Move the shell executable's debug information out of the bundle" ON)
if(MORVESSIN_SPLIT_DEBUG)
  set(VO_DEBUG_FILE ${CMAKE_BINARY_DIR}/debug/morvessin.debug)
  add_custom_command(TARGET morvessin POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debug
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:morvessin> ${VO_DEBUG_FILE}
    COMMAND ${CMAKE_OBJCOPY} --strip-unneeded --remove-section=.comment --remove-section=.note
            --add-gnu-debuglink=${VO_DEBUG_FILE} $<TARGET_FILE:morvessin>
    VERBATIM)
endif()

# lintian's view of the Node copied from the build machine, explained in the README ("What
# lintian still says"): a build of Node that carries its own zlib.
# Only a system install (the .deb's /usr) is one lintian looks at.
install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
  file(INSTALL \"${CMAKE_SOURCE_DIR}/packaging/linux/lintian-overrides\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/lintian/overrides\" RENAME morvessin)
endif()" COMPONENT desktop)
# The AppArmor profile that lets the installed executable make user namespaces, so that its pages
# keep WebKit's sandbox where AppArmor restricts them; only a system install has /etc to put it in.
# The package marks it a conffile and loads it (packaging/linux/deb/postinst).
install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
  file(INSTALL \"${CMAKE_SOURCE_DIR}/packaging/linux/apparmor-profile\"
       DESTINATION \"/etc/apparmor.d\" RENAME morvessin)
endif()" COMPONENT desktop)
# --- The bundle -----------------------------------------------------------------------------
install(PROGRAMS ${VO_BUNDLE_DIR}/morvessin ${VO_BUNDLE_DIR}/node DESTINATION lib/morvessin COMPONENT bundle)
install(DIRECTORY ${VO_BUNDLE_DIR}/resources ${VO_BUNDLE_DIR}/icons DESTINATION lib/morvessin COMPONENT bundle
        PATTERN .stamp EXCLUDE)
install(FILES ${VO_BUNDLE_DIR}/morvessin-bundle.json DESTINATION lib/morvessin COMPONENT bundle)

# The launcher: a relative link, so the install can be moved or staged (DESTDIR) whole.
file(MAKE_DIRECTORY ${VO_PACKAGING_DIR}/bin)
file(CREATE_LINK ../lib/morvessin/morvessin ${VO_PACKAGING_DIR}/bin/morvessin SYMBOLIC)
install(FILES ${VO_PACKAGING_DIR}/bin/morvessin DESTINATION bin COMPONENT desktop)

# --- Desktop integration --------------------------------------------------------------------
# The desktop entry's Exec names the launcher under the prefix chosen at install time.
install(CODE "
  set(VO_DESKTOP_TEMPLATE \"${VO_PACKAGING_SOURCE}/linux/io.morvessin.app.desktop.in\")
  set(VO_DESKTOP_OUT \"${VO_PACKAGING_DIR}/${VO_APP_IDENTIFIER}.desktop\")
  set(VO_PRODUCT_NAME \"${VO_PRODUCT_NAME}\")
  set(VO_DESCRIPTION \"${VO_DESCRIPTION}\")
  set(VO_APP_IDENTIFIER \"${VO_APP_IDENTIFIER}\")
  set(VO_URL_SCHEME \"${VO_URL_SCHEME}\")
  include(\"${VO_PACKAGING_SOURCE}/linux/desktop-entry.cmake\")
" COMPONENT desktop)
install(FILES ${VO_PACKAGING_DIR}/${VO_APP_IDENTIFIER}.desktop DESTINATION share/applications COMPONENT desktop)

configure_file(${VO_PACKAGING_SOURCE}/linux/io.morvessin.app.metainfo.xml.in
               ${VO_PACKAGING_DIR}/${VO_APP_IDENTIFIER}.metainfo.xml @ONLY)
install(FILES ${VO_PACKAGING_DIR}/${VO_APP_IDENTIFIER}.metainfo.xml DESTINATION share/metainfo COMPONENT desktop)

# Icons for the hicolor theme: the scalable original and PNGs drawn from it at build time.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(VO_ICON_SVG ${CMAKE_SOURCE_DIR}/icons/morvessin.svg)
set(VO_ICON_PNGS "")
foreach(size 16 22 24 32 48 64 128 256 512)
  set(png ${VO_PACKAGING_DIR}/hicolor/${size}x${size}/apps/${VO_APP_IDENTIFIER}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VO_PACKAGING_DIR}/hicolor/${size}x${size}/apps
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --keep-aspect-ratio --output ${png} ${VO_ICON_SVG}
    DEPENDS ${VO_ICON_SVG}
    VERBATIM)
  list(APPEND VO_ICON_PNGS ${png})
endforeach()

# The manual page and the package's documents, compressed as Debian keeps them (no name or
# time stamp in the gzip header).
find_program(GZIP_EXECUTABLE gzip REQUIRED)
configure_file(${VO_PACKAGING_SOURCE}/linux/morvessin.1.in ${VO_PACKAGING_DIR}/morvessin.1 @ONLY)
configure_file(${VO_PACKAGING_SOURCE}/linux/changelog.in ${VO_PACKAGING_DIR}/changelog @ONLY)
set(VO_GZIPPED ${VO_PACKAGING_DIR}/man/morvessin.1.gz ${VO_PACKAGING_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${VO_GZIPPED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VO_PACKAGING_DIR}/man ${VO_PACKAGING_DIR}/doc
  COMMAND sh -c "${GZIP_EXECUTABLE} -9nc morvessin.1 > man/morvessin.1.gz && ${GZIP_EXECUTABLE} -9nc changelog > doc/changelog.gz"
  WORKING_DIRECTORY ${VO_PACKAGING_DIR}
  DEPENDS ${VO_PACKAGING_DIR}/morvessin.1 ${VO_PACKAGING_DIR}/changelog
  VERBATIM)
add_custom_target(desktop-files ALL DEPENDS ${VO_ICON_PNGS} ${VO_GZIPPED})

install(FILES ${VO_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps RENAME ${VO_APP_IDENTIFIER}.svg
        COMPONENT desktop)
install(DIRECTORY ${VO_PACKAGING_DIR}/hicolor/ DESTINATION share/icons/hicolor COMPONENT desktop)
install(FILES ${VO_PACKAGING_DIR}/man/morvessin.1.gz DESTINATION share/man/man1 COMPONENT desktop)
install(FILES ${VO_PACKAGING_SOURCE}/linux/copyright ${VO_PACKAGING_DIR}/doc/changelog.gz
        DESTINATION share/doc/${PROJECT_NAME} COMPONENT desktop)

# --- The .deb (cpack -G DEB in the build folder) ----------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${VO_PRODUCT_NAME})
set(CPACK_PACKAGE_CONTACT "${VO_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop shell of the ${VO_PRODUCT_NAME} browser-profile manager")
# CPack takes the synopsis from the summary; the description is the extended text only.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "One window around the ${VO_PRODUCT_NAME} center, the web application
that manages browser profiles, with the local runner that drives them, a tray
icon, start at login and the morvessin: link scheme.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${MORVESSIN_DOMAIN}/")
# The libraries come from the binaries themselves (dpkg-shlibdeps); the tools the shell runs
# as child processes are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, systemd")
# The executable and node are stripped at build time (the executable's debug information kept
# apart). gzip keeps packing the ~100 MB of node quick.
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${VO_PACKAGING_SOURCE}/linux/deb/conffiles;${VO_PACKAGING_SOURCE}/linux/deb/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# --- The update package (cmake --build build --target update-package) --------------------------
# The bundle's contents exactly as an install lays them out, as a .tar.gz signed with minisign;
# the manifest to publish is written beside it. A development build signs with the development
# key; a release names its own secret key.
if(VO_DEV_BUILD)
  set(VO_DEFAULT_SIGNING_KEY ${CMAKE_SOURCE_DIR}/dev/update-key/dev-minisign.key)
else()
  set(VO_DEFAULT_SIGNING_KEY "")
endif()
set(MORVESSIN_SIGNING_KEY "${VO_DEFAULT_SIGNING_KEY}" CACHE FILEPATH
    "minisign secret key that signs update packages (target update-package)")
set(MORVESSIN_PACKAGE_BASE_URL "${VO_DEFAULT_ORIGIN}/update/goi" CACHE STRING
    "Address under which update packages are published; the manifest's url is this followed by /<package file>")
find_program(MINISIGN_EXECUTABLE minisign)
find_program(TAR_EXECUTABLE tar REQUIRED)
set(VO_UPDATE_STAGE ${VO_PACKAGING_DIR}/update-stage)
add_custom_target(update-package
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VO_UPDATE_STAGE}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${VO_UPDATE_STAGE} --component bundle
  COMMAND ${CMAKE_COMMAND}
          -DBUNDLE=${VO_UPDATE_STAGE}/lib/morvessin
          -DOUT_DIR=${CMAKE_BINARY_DIR}
          -DNAME=${VO_UPDATE_NAME}
          -DVERSION=${PROJECT_VERSION}
          "-DTRUSTED_COMMENT=morvessin ${PROJECT_VERSION} ${VO_UPDATE_TARGET}-${VO_UPDATE_ARCH}"
          -DPLATFORM_KEY=${VO_UPDATE_TARGET}-${VO_UPDATE_ARCH}
          -DBASE_URL=${MORVESSIN_PACKAGE_BASE_URL}
          -DKEY=${MORVESSIN_SIGNING_KEY}
          -DMINISIGN=${MINISIGN_EXECUTABLE}
          -DTAR=${TAR_EXECUTABLE}
          -P ${VO_PACKAGING_SOURCE}/linux/update-package.cmake
  DEPENDS bundle
  VERBATIM)

# --- macOS bundle description, as data (the macOS profile's Info.plist and entitlements) -------
configure_file(${VO_PACKAGING_SOURCE}/macos/Info.plist.in ${VO_PACKAGING_DIR}/macos/Info.plist @ONLY)
configure_file(${VO_PACKAGING_SOURCE}/macos/entitlements.plist ${VO_PACKAGING_DIR}/macos/entitlements.plist COPYONLY)
