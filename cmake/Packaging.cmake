# Install rules and packages.
#
# SORVANE_DEFAULT_RUNTIME_ROOT (src/core) decides the layout, because it decides where the
# program keeps its runtime tree:
#  - empty (dev, release and portable presets): the tree lives beside the executable, so the
#    executables go at the top of the install folder and cpack makes a portable .tar.gz;
#  - set (the deb preset, ~/Sorvane): the tree lives in the user's home folder, so the program
#    installs the system way (GNUInstallDirs) with its desktop entry, icons, AppStream
#    metainfo and manual pages, and cpack makes a .deb.
# `./dev package` builds both presets.
include(GNUInstallDirs)

# SORVANE_APP_ID and SORVANE_PACKAGING_DIR are set in the top CMakeLists.txt.

if(SORVANE_DEFAULT_RUNTIME_ROOT STREQUAL "")
  set(SORVANE_PORTABLE_LAYOUT ON)
  install(TARGETS sorvane-cli sorvane-media-reader RUNTIME DESTINATION .)
  if(SORVANE_GUI)
    install(TARGETS sorvane RUNTIME DESTINATION .)
  endif()
  install(FILES README.md DESTINATION .)
else()
  set(SORVANE_PORTABLE_LAYOUT OFF)
  if(NOT SORVANE_GUI)
    message(FATAL_ERROR "the .deb holds the window: configure it with SORVANE_GUI=ON")
  endif()
  include(cmake/PackagingSystemFiles.cmake)
endif()

set(CPACK_PACKAGE_NAME sorvane)
set(CPACK_PACKAGE_VENDOR "Sorvane developers")
set(CPACK_PACKAGE_CONTACT "Sorvane developers <dev@sorvane.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://sorvane.example/")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file every batch of media files the same way")
# The README's opening, wrapped for an 80-column terminal (the .deb shows it as written).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "A desktop tool that files every batch of media files the same way."
       "Drop one delivery, flat, into the ingest folder, type a client tag and a"
       "project tag, and press Run: Sorvane creates one dated project folder, copies"
       "every file into a category folder chosen by its extension (videos, colour"
       "look-up tables, images, camera raw, audio, other files), moves the original"
       "into the project's backup folder and writes a job log."
       ""
       "The window speaks Brazilian Portuguese; sorvane-cli runs one job from a"
       "script. The runtime tree is kept in ~/Sorvane.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(SORVANE_PORTABLE_LAYOUT)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME
      "sorvane-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION video)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Loaded at run time, so dpkg-shlibdeps cannot see them: the platform plugins that
  # open the window and Qt's own translations.
  # The report's PDF is set in DejaVu Sans and DejaVu Sans Mono.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-dejavu-core")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)

# The packages' checks start the window and build the .deb, which holds it.
if(BUILD_TESTING AND SORVANE_GUI)
  add_subdirectory(tests/packaging)
endif()
