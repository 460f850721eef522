# The system install of Packaging.cmake: executables in bin, and the files that put the
# program in the desktop's menu, the software centre and man.

install(TARGETS sorvane sorvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A helper the programs start, not a command: where Debian keeps a package's own
# (src/media_reader/media_reader_location.cpp finds it there from bin/).
install(TARGETS sorvane-media-reader RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/sorvane)

install(FILES ${SORVANE_PACKAGING_DIR}/${SORVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${SORVANE_PACKAGING_DIR}/${SORVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${SORVANE_PACKAGING_DIR}/icons/sorvane.svg
        DESTINATION ${icon_dir}/scalable/apps RENAME ${SORVANE_APP_ID}.svg)
foreach(size 48 128 256)
  install(FILES ${SORVANE_PACKAGING_DIR}/icons/sorvane-${size}.png
          DESTINATION ${icon_dir}/${size}x${size}/apps RENAME ${SORVANE_APP_ID}.png)
endforeach()

# Manual pages: the version, date and default runtime root are filled in, then the pages
# are compressed as Debian wants them (gzip -9n: no name or time stamp inside).
if(SORVANE_DEFAULT_RUNTIME_ROOT MATCHES "^~/")
  set(SORVANE_MAN_DEFAULT_ROOT
      "\\fI${SORVANE_DEFAULT_RUNTIME_ROOT}\\fR, in the home folder named by \\fBHOME\\fR")
else()
  set(SORVANE_MAN_DEFAULT_ROOT "\\fI${SORVANE_DEFAULT_RUNTIME_ROOT}\\fR")
endif()
string(TIMESTAMP SORVANE_MAN_DATE "%Y-%m-%d" UTC)

set(compressed_docs)
foreach(page sorvane sorvane-cli)
  configure_file(${SORVANE_PACKAGING_DIR}/man/${page}.1.in ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1
                 @ONLY)
  list(APPEND compressed_docs ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.1)
endforeach()
configure_file(${SORVANE_PACKAGING_DIR}/debian/changelog ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
               COPYONLY)
list(APPEND compressed_docs ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog)

set(compressed_outputs)
foreach(doc ${compressed_docs})
  add_custom_command(OUTPUT ${doc}.gz COMMAND gzip -9nkf ${doc} DEPENDS ${doc} VERBATIM)
  list(APPEND compressed_outputs ${doc}.gz)
endforeach()
add_custom_target(sorvane_compressed_docs ALL DEPENDS ${compressed_outputs})

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/sorvane.1.gz ${CMAKE_CURRENT_BINARY_DIR}/man/sorvane-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${SORVANE_PACKAGING_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sorvane)
