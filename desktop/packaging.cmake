# `make package`: a Debian package of everything `cmake --install` puts in place.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vezarazoz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Whoever builds the package answers for it: `make package MAINTAINER="Name <address>"`
# or cmake -DVEZ_MAINTAINER=... The default is an address on a real host, as Debian
# asks of the field.
set(VEZ_MAINTAINER "Vezarazoz developers <vezarazoz@users.noreply.github.com>"
  CACHE STRING "Maintainer field of the Debian package: Name <address>")
set(CPACK_PACKAGE_CONTACT "${VEZ_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VEZ_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "browser and extractor for Zoravel 3 archives (.vsk)")
# Written as the control file shows it: Debian asks for lines of at most 80 columns and
# CPack keeps the line breaks.
set(CPACK_PACKAGE_DESCRIPTION
  "Vezarazoz opens the .vsk archive files of the game Zoravel 3, lists every
file they hold in a sortable list, and extracts the files you pick: LZO and
zlib entries are decompressed and the game's 16-bit bitmaps are converted to
ordinary BMP files. Files can also be previewed in the desktop's own viewers.
A command-line tool, vesk, lists, extracts and tests archives without a
window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link decide the dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The default viewer table opens previews through the desktop's opener; the quick view
# plays WAV and MP3 through GStreamer's base and good plugins (without them it still
# shows the waveform and says that sound output is unavailable).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fuse3, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# The MIME, desktop, icon and manual databases are refreshed by the file triggers of
# shared-mime-info, desktop-file-utils, the icon cache and man-db: no scripts of our own.
include(CPack)
